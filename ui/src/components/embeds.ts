// Pieces other features draw that content blocks show (the home screen's event banner, featured
// row, Play panel, character card). A feature may not draw another's views, so the feature list
// hands them in here; a piece not handed in leaves its block out.
import type { ComponentType } from 'preact';

export interface Embeds {
  homeEvent?: ComponentType<{ height: number }>;
  homeFeatured?: ComponentType<{ title?: string; count?: number }>;
  homePlay?: ComponentType<object>;
  homeCharacter?: ComponentType<object>;
  /** A content block as content pages draw it (the wiki embeds the block types it has no form of its own for). */
  block?: ComponentType<{ block: unknown }>;
}

export const EMBEDS: Embeds = {};
