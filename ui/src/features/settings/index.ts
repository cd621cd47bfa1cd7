// The settings screen.
import type { Feature } from '../../frame/feature';
import { SettingsScreen } from './Settings';

export const settingsFeature = { screens: { settings: SettingsScreen } } satisfies Feature;
