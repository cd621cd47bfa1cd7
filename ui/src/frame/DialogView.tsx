// The one dialog: a modal over a dimmed backdrop; the backdrop cancels, Enter in the input confirms.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useFrame, usePageState } from './context';
import { useModalKeys } from './modal';

export function DialogView() {
  const frame = useFrame();
  const s = usePageState();
  const d = s.dialog;
  const [text, setText] = useState('');
  const [picked, setPicked] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const confirmBtn = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  // Escape counts as cancel, as a press on the backdrop does.
  useModalKeys(box, d !== null, () => frame.cancelDialog());
  useLayoutEffect(() => {
    setText(d?.input?.value ?? '');
    setPicked(d?.pick?.value ?? null);
    if (d?.input) input.current?.focus();
    else confirmBtn.current?.focus();
  }, [d]);
  if (!d) return null;
  const confirm = () => frame.confirmDialog(text, picked);
  const body = d.pick?.body && picked !== null ? d.pick.body(picked) : d.body;
  return (
    <div class="backdrop" onMouseDown={(e) => e.target === e.currentTarget && frame.cancelDialog()}>
      <div ref={box} class="dialog frame-box" role="dialog" aria-modal="true" aria-labelledby="dialog-title">
        <h2 id="dialog-title" class="dialog-title">
          {d.title}
        </h2>
        {d.pick && (
          <label class="dialog-pick">
            <span>{d.pick.label}</span>
            {d.pick.options.length > 1 ? (
              <select value={picked ?? ''} onChange={(e) => setPicked((e.target as HTMLSelectElement).value)}>
                {d.pick.options.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </select>
            ) : (
              <b>{d.pick.options[0]?.label ?? '—'}</b>
            )}
          </label>
        )}
        <p class="dialog-body">{body}</p>
        {d.code !== undefined && <pre class="code-box selectable">{d.code}</pre>}
        {d.input && (
          <input
            ref={input}
            class="field"
            type="text"
            placeholder={d.input.placeholder}
            maxLength={d.input.maxLength ?? 12}
            value={text}
            onInput={(e) => setText((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                confirm();
              }
            }}
          />
        )}
        <div class="dialog-buttons">
          {d.onConfirm ? (
            <>
              <button type="button" class="btn stone" onClick={() => frame.cancelDialog()}>
                {d.cancel ?? 'Cancel'}
              </button>
              <button ref={confirmBtn} type="button" class={'btn ' + (d.danger ? 'stone danger' : 'green')} onClick={confirm}>
                {d.confirm ?? 'OK'}
              </button>
            </>
          ) : (
            <button ref={confirmBtn} type="button" class="btn green" onClick={() => frame.closeDialog()}>
              OK
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
