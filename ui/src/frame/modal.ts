// Keyboard rules of a modal box (the dialog, the visuals chooser, the bundle view): Escape closes
// it, Tab and Shift+Tab go round inside it, and when it goes the focus returns to where it was
// before. Modal boxes stack: the keys go to the newest one only.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

/** Which element Tab (or Shift+Tab) moves to inside `box`, or null when the browser may move on. */
function wrapTarget(box: HTMLElement, back: boolean): HTMLElement | null {
  const items = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (items.length === 0) return box;
  const at = items.indexOf(document.activeElement as HTMLElement);
  if (at < 0) return back ? items[items.length - 1] : items[0];
  if (back && at === 0) return items[items.length - 1];
  if (!back && at === items.length - 1) return items[0];
  return null;
}

interface Modal {
  box: RefObject<HTMLElement>;
  escape: () => void;
}

/**
 * The page's one stack of modal boxes, the newest on top: only the top one hears the keys, so a
 * dialog opened over another modal (the buy dialog over My Shop's bundle view) takes Escape and
 * Tab first, and closing it leaves the one under it open with the keys.
 */
const stack: Modal[] = [];

function onKey(e: KeyboardEvent): void {
  const top = stack[stack.length - 1];
  const el = top?.box.current;
  if (!el) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    top.escape();
  } else if (e.key === 'Tab') {
    const target = wrapTarget(el, e.shiftKey);
    if (target) {
      e.preventDefault();
      target.focus();
    }
  }
}

/**
 * While `open`, keeps the keyboard inside `box` and closes on Escape, as the top of the modal
 * stack. The listener is on the document, so Escape works wherever the focus is; `onEscape` is
 * read when the key comes. Call it before the box moves the focus into itself, so that it knows
 * where the focus was.
 */
export function useModalKeys(box: RefObject<HTMLElement>, open: boolean, onEscape: () => void): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useLayoutEffect(() => {
    if (!open) return;
    const before = document.activeElement as HTMLElement | null;
    const modal: Modal = { box, escape: () => escape.current() };
    stack.push(modal);
    if (stack.length === 1) document.addEventListener('keydown', onKey);
    return () => {
      const at = stack.indexOf(modal);
      if (at >= 0) stack.splice(at, 1);
      if (stack.length === 0) document.removeEventListener('keydown', onKey);
      if (before && before.isConnected) before.focus();
    };
  }, [open]);
}
