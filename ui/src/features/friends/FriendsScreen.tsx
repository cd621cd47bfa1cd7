// The friends chat: pick a character, open a channel by its owner's name, read and write.
// Other players' lines are outside input: they are drawn as text, never as markup.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { usePage, usePageState } from '../../frame/context';
import { Header } from '../../frame/parts';
import { errorText } from '../../util/format';
import { storage } from '../../util/storage';
import {
  ACCOUNT_KEY,
  CHANNEL_MAX,
  ChannelSession,
  LAUNCHER_MARK,
  bodyText,
  canJoin,
  canSend,
  canWrite,
  channelFor,
  channelKey,
  characterLabel,
  lineTime,
  memberTooltip,
  nearBottom,
  pickCharacter,
  rankTitle,
  senderIcons,
  separatorAbove,
  underForm,
  writePlaceholder,
  type CharactersAnswer,
  type ChannelView,
  type ChatCharacter,
  type ChatIcon,
} from './model';
import './friends.css';

export function FriendsScreen() {
  const page = usePage();
  const s = usePageState();
  const [answer, setAnswer] = useState<CharactersAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [channel, setChannel] = useState<string | null>(null);
  const [field, setField] = useState('');

  const chars = answer?.characters ?? [];
  const selected = chars.find((c) => c.account_id === selectedId) ?? null;

  const select = (c: ChatCharacter | null, community: string | null | undefined) => {
    setSelectedId(c?.account_id ?? null);
    if (!c) return setChannel(null);
    storage.set(ACCOUNT_KEY, String(c.account_id));
    const open = channelFor(c, storage.get(channelKey(c.account_id)), community);
    setChannel(open);
    setField(open ?? '');
  };

  useEffect(() => {
    let gone = false;
    setAnswer(null);
    setError(null);
    if (!s.session.signedIn) return;
    page.api.fcCharacters().then(
      (a) => {
        if (gone) return;
        const got = a as CharactersAnswer;
        setAnswer(got);
        const chosen = s.profiles.find((p) => p.login_username === s.profile)?.account_id ?? null;
        select(pickCharacter(got.characters ?? [], storage.get(ACCOUNT_KEY), chosen), got.community);
      },
      (e) => !gone && setError(errorText(e)),
    );
    return () => {
      gone = true;
    };
  }, [page, s.session.signedIn]);

  const join = (e: Event) => {
    e.preventDefault();
    if (!selected || !canJoin(selected, field)) return;
    const name = field.trim();
    storage.set(channelKey(selected.account_id), name);
    setChannel(name);
  };

  const note = error ?? bodyText(answer, selected, channel);
  return (
    <section class="screen friends" data-screen="friends">
      <Header>
        <h1 class="page-title">Friends chat</h1>
        {answer && chars.length > 0 && (
          <>
            <label class="fc-talk-as">
              Talk as{' '}
              <select class="field" aria-label="Talk as" value={String(selectedId ?? '')} onChange={(e) => select(chars.find((c) => String(c.account_id) === e.currentTarget.value) ?? null, answer.community)}>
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
                <input class="field" value={field} placeholder="owner's name" maxLength={CHANNEL_MAX} onInput={(e) => setField(e.currentTarget.value)} />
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
          <OpenChannel
            key={selected!.account_id + '/' + channel!.toLowerCase()}
            character={selected!}
            owner={channel!}
            maxLength={answer?.max_length ?? 80}
            close={() => setChannel(null)}
          />
        )}
      </div>
    </section>
  );
}

function Icon({ icon }: { icon: ChatIcon }) {
  const page = usePage();
  const [failed, setFailed] = useState(false);
  if (failed) return null;
  return (
    <img
      class="pixel fc-icon"
      src={page.serverUrl('/launcher/v2/sprite/' + icon.sprite + '.png')}
      alt=""
      title={icon.title}
      onError={() => setFailed(true)}
    />
  );
}

/** One open channel; a fresh one (and a fresh poll) for every character and channel. */
function OpenChannel({ character, owner, maxLength, close }: { character: ChatCharacter; owner: string; maxLength: number; close: () => void }) {
  const page = usePage();
  const [view, setView] = useState<ChannelView | null>(null);
  const [text, setText] = useState('');
  const session = useRef<ChannelSession | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const log = useRef<HTMLDivElement>(null);
  const stick = useRef(true);

  useEffect(() => {
    const id = character.account_id;
    const s = new ChannelSession(
      owner,
      !!character.muted,
      {
        messages: (after) => page.api.fcMessages(id, owner, after),
        send: (t) => page.api.fcSend(id, owner, t),
        leave: () => page.api.fcLeave(id, owner),
      },
      setView,
    );
    session.current = s;
    setView(s.state);
    s.start();
    return () => s.close();
  }, [page, character.account_id, owner]);

  // The log follows new lines while the player has not scrolled up.
  useLayoutEffect(() => {
    const el = log.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [view?.lines]);

  if (!view) return null;
  const send = async (e: Event) => {
    e.preventDefault();
    const ok = await session.current!.send(text);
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
        <div class="fc-log selectable" ref={log} role="log" onScroll={(e) => (stick.current = nearBottom(e.currentTarget.scrollTop, e.currentTarget.scrollHeight, e.currentTarget.clientHeight))}>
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
                maxLength={maxLength}
                placeholder={writePlaceholder(view)}
                disabled={!canWrite(view)}
                onInput={(e) => setText(e.currentTarget.value)}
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
