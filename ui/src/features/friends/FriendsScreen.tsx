// The friends chat: pick a character, open a channel by its owner's name, read and write.
// Other players' lines are outside input: they are drawn as text, never as markup.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { FriendsActions } from './actions';
import {
  CHANNEL_MAX,
  LAUNCHER_MARK,
  bodyText,
  canJoin,
  canSend,
  canWrite,
  characterLabel,
  firstChars,
  lineTime,
  memberTooltip,
  nearBottom,
  rankTitle,
  senderIcons,
  separatorAbove,
  underForm,
  writePlaceholder,
  type ChannelView,
  type ChatCharacter,
  type ChatIcon,
} from './model';
import './friends.css';

/** The field's text within `most` characters (code points), the field itself cut when longer. */
function limitField(field: HTMLInputElement, most: number): string {
  const text = firstChars(field.value, most);
  if (text !== field.value) field.value = text;
  return text;
}

export function FriendsScreen() {
  const frame = useFrame();
  const actions = frame.use(FriendsActions);
  const s = usePageState();
  const { characters: answer, error, selectedId, field, channel, view } = s.friends;
  useEffect(() => {
    actions.enter();
    return () => actions.leaveScreen();
  }, [actions, s.session.signedIn]);

  const chars = answer?.characters ?? [];
  const selected = chars.find((c) => c.account_id === selectedId) ?? null;
  const join = (e: Event) => {
    e.preventDefault();
    actions.join();
  };

  const note = error ?? bodyText(answer, selected, channel);
  return (
    <section class="screen fc-screen" data-screen="friends">
      <Header>
        <h1 class="page-title">Friends chat</h1>
        {answer && chars.length > 0 && (
          <>
            <label class="fc-talk-as">
              Talk as{' '}
              <select class="field" aria-label="Talk as" value={String(selectedId ?? '')} onChange={(e) => actions.select(Number(e.currentTarget.value))}>
                {chars.map((c) => (
                  <option key={c.account_id} value={String(c.account_id)}>
                    {characterLabel(c)}
                  </option>
                ))}
              </select>
            </label>
            <form class="fc-join" onSubmit={join}>
              <label>
                Channel:{' '}
                <input class="field" value={field} placeholder="owner's name" onInput={(e) => actions.setField(limitField(e.currentTarget, CHANNEL_MAX))} />
              </label>
              <button type="submit" class="btn green small" disabled={!canJoin(selected, field)}>
                Join
              </button>
            </form>
          </>
        )}
      </Header>
      <div class="fc-body">
        {note ? (
          <p class={error ? 'error' : 'muted'}>{note}</p>
        ) : (
          view && (
            <OpenChannel
              key={selected!.account_id + '/' + channel!.toLowerCase()}
              character={selected!}
              view={view}
              maxLength={answer?.max_length ?? 80}
            />
          )
        )}
      </div>
    </section>
  );
}

function Icon({ icon }: { icon: ChatIcon }) {
  const frame = useFrame();
  const [failed, setFailed] = useState(false);
  if (failed) return null;
  return (
    <img
      class="pixel fc-icon"
      src={frame.serverUrl('/launcher/v2/sprite/' + icon.sprite + '.png')}
      alt=""
      title={icon.title}
      onError={() => setFailed(true)}
    />
  );
}

/** One open channel; its view is drawn afresh for every character and channel. */
function OpenChannel({ character, view, maxLength }: { character: ChatCharacter; view: ChannelView; maxLength: number }) {
  const actions = useFrame().use(FriendsActions);
  const owner = view.owner;
  const close = () => actions.closeChannel();
  const [text, setText] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const log = useRef<HTMLDivElement>(null);
  const stick = useRef(true);

  // The log follows new lines while the player has not scrolled up.
  useLayoutEffect(() => {
    const el = log.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [view.lines]);

  const send = async (e: Event) => {
    e.preventDefault();
    const ok = await actions.send(text);
    if (ok) {
      setText('');
      stick.current = true;
      const el = log.current;
      if (el) el.scrollTop = el.scrollHeight;
    }
    input.current?.focus();
  };
  const under = underForm(view);
  const members = view.channel?.members ?? [];
  return (
    <div class="fc-open">
      <div class="fc-chat frame-box">
        <div class="fc-chat-head">
          <span>{view.channel ? 'Talking in: ' + view.channel.name : 'Joining ' + owner + "'s channel..."}</span>
          <button type="button" class="link small" onClick={close}>
            Leave
          </button>
        </div>
        <div class="fc-log selectable" ref={log} role="log" aria-label="Chat messages" tabIndex={0} onScroll={(e) => (stick.current = nearBottom(e.currentTarget.scrollTop, e.currentTarget.scrollHeight, e.currentTarget.clientHeight))}>
          {view.lines.length === 0 && <p class="muted">{view.channel ? 'No messages yet. Say hello!' : 'Attempting to join chat-channel...'}</p>}
          {view.lines.map((l) => (
            <div class="fc-line" key={l.id}>
              {lineTime(l.at)}{' '}
              {l.launcher && (
                <>
                  [<Icon icon={LAUNCHER_MARK} />]
                </>
              )}
              [<span class="fc-channel">{view.channel?.name ?? owner}</span>]{' '}
              {senderIcons(l).map((icon, i) => (
                <Icon key={i} icon={icon} />
              ))}
              <span class="fc-sender">{l.sender}</span>: <span class="fc-text">{l.text}</span>
            </div>
          ))}
        </div>
        {view.ended ? (
          <p class="tone-yellow fc-ended">
            {view.ended}{' '}
            <button type="button" class="link" onClick={close}>
              Choose another channel
            </button>
          </p>
        ) : (
          <form class="fc-write" onSubmit={send}>
            <label>
              {character.name}:{' '}
              <input
                ref={input}
                class="field"
                value={text}
                placeholder={writePlaceholder(view)}
                disabled={!canWrite(view)}
                onInput={(e) => setText(limitField(e.currentTarget, maxLength))}
              />
            </label>
            <button type="submit" class="btn green small" disabled={!canSend(view, text)}>
              Send
            </button>
          </form>
        )}
        {under && <p class={'small tone-' + under.tone}>{under.text}</p>}
      </div>
      <aside class="fc-members frame-box">
        <h2>{view.channel ? 'Members (' + members.length + ')' : 'Members'}</h2>
        {view.channel && <p class="small muted">Owner: {view.channel.owner}</p>}
        <ul>
          {members.map((m, i) => (
            <li key={m.name} class={separatorAbove(members, i) ? 'fc-sep' : undefined} title={memberTooltip(m)}>
              {m.launcher && <Icon icon={LAUNCHER_MARK} />}
              {(m.icons ?? []).map((icon, k) => (
                <Icon key={k} icon={icon} />
              ))}
              <span class={m.launcher ? 'fc-grey' : ''}>{m.name}</span> <span class="tone-yellow small">{rankTitle(m.rank)}</span>
            </li>
          ))}
        </ul>
        <p class="small muted">
          In game your lines show as friends chat from {character.name}, with <Icon icon={LAUNCHER_MARK} /> in front. Names in grey with{' '}
          <Icon icon={LAUNCHER_MARK} /> are reading from the launcher.
        </p>
      </aside>
    </div>
  );
}
