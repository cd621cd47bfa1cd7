/** The address of a page asset (the files under ui/public/, served at /assets/). */
export function assetUrl(path: string): string {
  return '/assets/' + path.replace(/^\/+/, '');
}
