// The visuals and memory choices the Play panel and the settings screen both offer.

export interface Look {
  look: 'vale' | '634';
  title: string;
  line: string;
  hd: string;
  ld: string;
  beta: boolean;
}

export const LOOKS: Look[] = [
  {
    look: 'vale',
    title: 'VALE Visuals',
    line: 'The game as it looks today',
    hd: 'art/visuals-vale-hd.webp',
    ld: 'art/visuals-vale-ld.webp',
    beta: false,
  },
  {
    look: '634',
    title: '2011 Visuals',
    line: 'The 2011 HD look, with its models and world',
    hd: 'art/visuals-2011-hd.webp',
    ld: 'art/visuals-2011-ld.webp',
    beta: true,
  },
];

export const MEMORY_CHOICES = [512, 768, 1024, 1536, 2048, 3072, 4096];

/** 1024 and up in GB (1536 gives "1.5 GB"), below that in MB. */
export function memoryLabel(mb: number): string {
  return mb >= 1024 ? mb / 1024 + ' GB' : mb + ' MB';
}
