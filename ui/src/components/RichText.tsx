// Formatted staff text (content pages and the wiki) drawn as elements, never as markup:
// paragraphs and lists of bold, starred, code and link pieces. Links that did not pass the
// target rules arrive without a target and show their label only.
import { Fragment } from 'preact';
import type { Target } from '../util/routes';

export type RichPiece =
  | { kind: 'text' | 'bold' | 'yellow' | 'italic' | 'code'; text: string }
  | { kind: 'link'; label: string; target: Target | null };

export type RichParagraph = { kind: 'para'; lines: RichPiece[][] } | { kind: 'list'; items: RichPiece[][] };

export interface RichTextProps {
  paragraphs: RichParagraph[];
  onTarget: (t: Target) => void;
  /** Where a target leads, for the link's address; null for none. */
  href?: (t: Target) => string | null;
  /** A class per target type (the wiki marks external and launcher links). */
  linkClass?: (t: Target) => string | undefined;
}

function Pieces({ pieces, p }: { pieces: RichPiece[]; p: RichTextProps }) {
  return (
    <>
      {pieces.map((x, i) => {
        if (x.kind === 'link') {
          if (!x.target) return <span key={i}>{x.label}</span>;
          const t = x.target;
          return (
            <a
              key={i}
              class={p.linkClass?.(t)}
              href={t.type === 'url' ? t.value : p.href?.(t) ?? '#'}
              title={t.type === 'url' ? t.value : undefined}
              rel={t.type === 'url' ? 'noreferrer noopener' : undefined}
              onClick={(e) => {
                e.preventDefault();
                p.onTarget(t);
              }}
            >
              {x.label}
            </a>
          );
        }
        if (x.kind === 'bold') return <b key={i}>{x.text}</b>;
        if (x.kind === 'yellow') return <span key={i} class="yellow">{x.text}</span>;
        if (x.kind === 'italic') return <i key={i}>{x.text}</i>;
        if (x.kind === 'code') return <code key={i}>{x.text}</code>;
        return <span key={i}>{x.text}</span>;
      })}
    </>
  );
}

export function RichText(p: RichTextProps) {
  return (
    <>
      {p.paragraphs.map((para, i) =>
        para.kind === 'list' ? (
          <ul key={i}>
            {para.items.map((item, j) => (
              <li key={j}>
                <Pieces pieces={item} p={p} />
              </li>
            ))}
          </ul>
        ) : (
          <p key={i}>
            {para.lines.map((line, j) => (
              <Fragment key={j}>
                {j > 0 && <br />}
                <Pieces pieces={line} p={p} />
              </Fragment>
            ))}
          </p>
        ),
      )}
    </>
  );
}
