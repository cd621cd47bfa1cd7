import { defineConfig } from 'vitest/config';

// End-to-end tests: the built page in Chromium. Build first (`npm run build`).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/e2e/**/*.e2e.ts'],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // The machine may be busy with other builds: give polled conditions room.
    expect: { poll: { timeout: 8_000, interval: 50 } },
  },
});
