// The hiscores screen: the board list, a board with its controls, podium, table and pager, and
// the player and group views that a name opens.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { errorText, formatNumber } from '../../util/format';
import { HiscoresActions } from './actions';
import {
  GROUP_IRONMAN,
  HARDCORE_GROUP_IRONMAN,
  SPARKS,
  ageText,
  badges,
  boardTitle,
  chooseBoard,
  chooseGameMode,
  chooseView,
  chooseXpMode,
  clueTierName,
  dashZero,
  filterGroup,
  fullTime,
  groupBoardSkill,
  groupModeView,
  isGroupBoard,
  isSkillLike,
  listsGroups,
  livesText,
  modeParts,
  pageCount,
  podiumPlaces,
  scoreHeading,
  showsPodium,
  type HiscoresMeta,
  type Query,
  type Ranked,
} from './model';
import { ActivityIcon, PodiumFigure } from './pictures';
import './hiscores.css';

type Json = Record<string, any>;

const num = (n: number | null | undefined) => formatNumber(n ?? 0);

export function HiscoresScreen() {
  const frame = useFrame();
  const actions = frame.use(HiscoresActions);
  const { meta, metaError, query: q, data, error, open } = usePageState().hiscores;
  const [search, setSearch] = useState('');
  useEffect(() => {
    actions.enter();
    return () => actions.stop();
  }, [actions]);

  const player = (name: string) => actions.lookUp('player', name);
  const group = (name: string) => actions.lookUp('group', name);
  const go = (next: Query) => actions.choose(next);

  return (
    <section class="screen hiscores" data-screen="hiscores">
      <Header>
        <h1 class="page-title">Hiscores</h1>
        <form
          class="hs-search"
          onSubmit={(e) => {
            e.preventDefault();
            player(search);
          }}
        >
          <label>
            Player: <input class="field" value={search} placeholder="name" maxLength={12} onInput={(e) => setSearch(e.currentTarget.value)} />
          </label>
        </form>
      </Header>
      {metaError ? (
        <p class="error hs-pad">{metaError}</p>
      ) : (
        <div class="hs-body">
          <BoardList meta={meta} board={open ? null : q.board} choose={(b) => go(chooseBoard(q, b))} />
          <div class="hs-main">
            {error ? (
              <p class="error">{error}</p>
            ) : open?.kind === 'player' ? (
              <PlayerView key={open.data.name} data={open.data} meta={meta} back={() => actions.back()} group={group} />
            ) : open?.kind === 'group' ? (
              <GroupView data={open.data} meta={meta} back={() => actions.back()} player={player} />
            ) : (
              <Board q={q} meta={meta} data={data} go={go} player={player} group={group} />
            )}
          </div>
        </div>
      )}
    </section>
  );
}

function Sprite({ id, title }: { id: string | number | null | undefined; title?: string }) {
  const frame = useFrame();
  const [failed, setFailed] = useState(false);
  if (id === null || id === undefined || id === '' || failed) return null;
  return <img class="pixel hs-sprite" src={frame.serverUrl('/launcher/v2/sprite/' + id + '.png')} alt="" title={title} onError={() => setFailed(true)} />;
}

function BoardList({ meta, board, choose }: { meta: HiscoresMeta | null; board: string | null; choose: (b: string) => void }) {
  const button = (id: string, label: string, icon?: string | number | null) => (
    <button type="button" key={id} class={'btn stone hs-board' + (board === id ? ' on' : '')} aria-pressed={board === id} onClick={() => choose(id)}>
      <Sprite id={icon} />
      {label}
    </button>
  );
  return (
    <nav class="hs-boards" aria-label="Boards">
      {button('overall', 'Overall', meta?.overall_icon)}
      <h3>Skills</h3>
      {meta?.skills.map((s) => button('skill:' + s.id, s.name, s.icon))}
      {!!meta?.bosses?.length && <h3>Bosses</h3>}
      {meta?.bosses?.map((b) => button('boss:' + b, b, meta.boss_icons?.[b]))}
      <h3>Clue scrolls</h3>
      {button('clue:all', 'All tiers')}
      {meta?.clues?.map((c) => button('clue:' + c, clueTierName(c)))}
      <h3>Group Ironman</h3>
      {button('group:overall', 'Groups')}
      {button('hcgroup:overall', 'Hardcore groups')}
    </nav>
  );
}

function Name({ who, meta, player }: { who: Ranked; meta: HiscoresMeta | null; player: (n: string) => void }) {
  return (
    <span class="hs-name">
      {badges(who, meta).map((b, i) => (
        <Sprite key={i} id={b} />
      ))}
      <button type="button" class="link" onClick={() => player(who.name)}>
        {who.name}
      </button>
    </span>
  );
}

function ModeText({ who, meta, group }: { who: Ranked; meta: HiscoresMeta | null; group: (n: string) => void }) {
  return (
    <span class="hs-mode">
      {modeParts(who, meta).map((p, i) =>
        p.kind === 'group' ? (
          <span key={i}>
            <button type="button" class="link" onClick={() => group(p.name)}>
              {p.name}
            </button>
            {p.text.slice(p.name.length)}
          </span>
        ) : p.kind === 'xp' ? (
          <span key={i} class={p.style ? 'hs-' + p.style : undefined}>
            {p.text}
          </span>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </span>
  );
}

function Board(props: { q: Query; meta: HiscoresMeta | null; data: Json | null; go: (q: Query) => void; player: (n: string) => void; group: (n: string) => void }) {
  const { q, meta, data, go, player } = props;
  const groupsListed = listsGroups(q);
  const inGroupMode = groupModeView(q);
  // In the group-mode view a group name narrows the players to that group's members.
  const groupLink = inGroupMode ? (name: string) => go(filterGroup(q, name)) : props.group;
  const rows: Json[] = data?.rows ?? [];
  const pages = pageCount(data?.total, data?.page_size);
  return (
    <div class="hs-board-view">
      <div class="hs-title-row">
        <h2>{boardTitle(q.board, meta)}</h2>
        <Controls q={q} meta={meta} go={go} />
      </div>
      {inGroupMode && q.group && !groupsListed && (
        <p class="hs-filter">
          Members of{' '}
          <button type="button" class="link" onClick={() => props.group(q.group!)}>
            {q.group}
          </button>{' '}
          ·{' '}
          <button type="button" class="link" onClick={() => go(filterGroup(q, null))}>
            Show everyone
          </button>
        </p>
      )}
      {!data ? (
        <p class="muted">Loading...</p>
      ) : groupsListed ? (
        <GroupsTable rows={rows} meta={meta} hardcore={q.board.startsWith('hcgroup:') || (inGroupMode && q.gameMode === HARDCORE_GROUP_IRONMAN)} player={player} group={props.group} />
      ) : (
        <>
          {showsPodium(q) && <Podium q={q} rows={rows} meta={meta} player={player} />}
          <PlayersTable q={q} rows={rows} meta={meta} player={player} group={groupLink} />
        </>
      )}
      {data && pages > 1 && (
        <div class="hs-pager">
          <button type="button" class="btn stone small" disabled={q.page <= 0} onClick={() => go({ ...q, page: q.page - 1 })}>
            Previous
          </button>
          <span>
            Page {q.page + 1} of {pages}
          </span>
          <button type="button" class="btn stone small" disabled={q.page + 1 >= pages} onClick={() => go({ ...q, page: q.page + 1 })}>
            Next
          </button>
        </div>
      )}
    </div>
  );
}

function Controls({ q, meta, go }: { q: Query; meta: HiscoresMeta | null; go: (q: Query) => void }) {
  if (isGroupBoard(q.board)) {
    const inner = q.board.slice(q.board.indexOf(':') + 1);
    return (
      <div class="hs-controls">
        <select class="field" aria-label="Board" value={inner} onChange={(e) => go(groupBoardSkill(q, e.currentTarget.value))}>
          <option value="overall">Overall</option>
          {meta?.skills.map((s) => (
            <option key={s.id} value={'skill:' + s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </div>
    );
  }
  const inGroupMode = groupModeView(q);
  return (
    <div class="hs-controls">
      {inGroupMode && (
        <span class="hs-toggle" role="group" aria-label="Players or groups">
          {(['players', 'groups'] as const).map((v) => (
            <button type="button" key={v} class={'btn stone small' + (q.view === v ? ' on' : '')} aria-pressed={q.view === v} onClick={() => go(chooseView(q, v))}>
              {v === 'players' ? 'Players' : 'Groups'}
            </button>
          ))}
        </span>
      )}
      <select class="field" aria-label="Game mode" value={String(q.gameMode)} onChange={(e) => go(chooseGameMode(q, Number(e.currentTarget.value)))}>
        <option value="-1">All game modes</option>
        {meta?.game_modes?.map((m) => (
          <option key={m.id} value={String(m.id)}>
            {m.name}
          </option>
        ))}
      </select>
      {!(inGroupMode && q.view === 'groups') && (
        <select class="field" aria-label="XP mode" value={String(q.xpMode)} onChange={(e) => go(chooseXpMode(q, Number(e.currentTarget.value)))}>
          <option value="-1">All xp modes</option>
          {meta?.xp_modes?.map((m) => (
            <option key={m.id} value={String(m.id)}>
              {m.name}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}

function Table({ head, children, empty, count, label }: { head: string[]; children: ComponentChildren; empty: string; count: number; label: string }) {
  if (count === 0) return <p class="muted">{empty}</p>;
  return (
    <table class="hs-table" aria-label={label}>
      <thead>
        <tr>
          {head.map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}

function PlayersTable({ q, rows, meta, player, group }: { q: Query; rows: Json[]; meta: HiscoresMeta | null; player: (n: string) => void; group: (n: string) => void }) {
  const skillLike = isSkillLike(q.board);
  const head = ['Rank', 'Player', 'Mode', ...(skillLike ? ['Prestiges', 'Level', 'XP'] : [scoreHeading(q.board)])];
  return (
    <Table head={head} empty="Nobody is ranked here yet." count={rows.length} label="Players">
      {rows.map((r) => (
        <tr key={r.rank + r.name}>
          <td>{dashZero(r.rank, formatNumber)}</td>
          <td>
            <Name who={r as Ranked} meta={meta} player={player} />
          </td>
          <td>
            <ModeText who={r as Ranked} meta={meta} group={group} />
          </td>
          {skillLike ? (
            <>
              <td class={r.prestiges > 0 ? 'tone-orange' : undefined}>{dashZero(r.prestiges, formatNumber)}</td>
              <td>{num(r.level)}</td>
              <td>{num(r.xp)}</td>
            </>
          ) : (
            <td>{num(r.score)}</td>
          )}
        </tr>
      ))}
    </Table>
  );
}

function GroupBadge({ hardcore, meta }: { hardcore: boolean; meta: HiscoresMeta | null }) {
  return <Sprite id={meta?.name_icons?.game_mode?.[String(hardcore ? HARDCORE_GROUP_IRONMAN : GROUP_IRONMAN)]} />;
}

function GroupsTable(props: { rows: Json[]; meta: HiscoresMeta | null; hardcore: boolean; player: (n: string) => void; group: (n: string) => void }) {
  const { rows, meta, player, group } = props;
  return (
    <Table head={['Rank', 'Group', 'Members', 'Prestiges', 'Level', 'XP']} empty="No group is ranked here yet." count={rows.length} label="Groups">
      {rows.map((r) => {
        const hardcore = r.hardcore ?? props.hardcore;
        const list: Json[] | null = Array.isArray(r.member_list) ? r.member_list : null;
        return (
          <tr key={r.rank + r.name}>
            <td>{dashZero(r.rank, formatNumber)}</td>
            <td>
              <span class="hs-name">
                <GroupBadge hardcore={hardcore} meta={meta} />
                <button type="button" class="link" onClick={() => group(r.name)}>
                  {r.name}
                </button>
                {hardcore && r.lives > 0 && <span class="muted"> ({livesText(r.lives)})</span>}
              </span>
            </td>
            <td>
              {list ? (
                <span class="hs-members" title={list.map((m) => m.name).join(', ')}>
                  {list.map((m, i) => (
                    <span key={m.name}>
                      {i > 0 && ', '}
                      <Name who={m as Ranked} meta={meta} player={player} />
                    </span>
                  ))}
                </span>
              ) : (
                num(r.members)
              )}
            </td>
            <td class={r.prestiges > 0 ? 'tone-orange' : undefined}>{dashZero(r.prestiges, formatNumber)}</td>
            <td>{num(r.level)}</td>
            <td>{num(r.xp)}</td>
          </tr>
        );
      })}
    </Table>
  );
}

function Podium({ q, rows, meta, player }: { q: Query; rows: Json[]; meta: HiscoresMeta | null; player: (n: string) => void }) {
  const places = podiumPlaces(rows as (Ranked & Json & { rank: number })[]);
  if (places.length === 0) return null;
  return (
    <div class="hs-podium" aria-label="Podium">
      {places.map((r) => (
        <div key={r.rank} class={'hs-place hs-place-' + r.rank}>
          <Name who={r as Ranked} meta={meta} player={player} />
          <div class="hs-figure-box">
            {r.rank === 1 &&
              SPARKS.map(([left, top, delay], i) => (
                <span key={i} class="hs-spark" style={{ left: left + '%', top: top + '%', animationDelay: delay + 's' }} />
              ))}
            <PodiumFigure rank={r.rank} name={r.name} board={q.board} gameMode={q.gameMode} xpMode={q.xpMode} />
          </div>
          <div class="hs-step">{r.rank}</div>
        </div>
      ))}
    </div>
  );
}

function PlayerView({ data, meta, back, group }: { data: Json; meta: HiscoresMeta | null; back: () => void; group: (n: string) => void }) {
  const [tab, setTab] = useState<'hiscores' | 'activity'>('hiscores');
  const overall = data.overall ?? {};
  return (
    <div class="hs-player">
      <div class="hs-title-row">
        <button type="button" class="btn stone small" onClick={back}>
          Back
        </button>
        <h2 class="hs-name">
          {badges(data as Ranked, meta).map((b, i) => (
            <Sprite key={i} id={b} />
          ))}
          {data.name}
        </h2>
        <ModeText who={data as Ranked} meta={meta} group={group} />
        <span class="hs-toggle" role="group" aria-label="Hiscores or activity log">
          {(['hiscores', 'activity'] as const).map((t) => (
            <button type="button" key={t} class={'btn stone small' + (tab === t ? ' on' : '')} aria-pressed={tab === t} onClick={() => setTab(t)}>
              {t === 'hiscores' ? 'Hiscores' : 'Activity log'}
            </button>
          ))}
        </span>
      </div>
      {tab === 'activity' ? (
        <ActivityLog name={data.name} />
      ) : (
        <div class="hs-player-tables">
          <SkillsTable label="Skills" rankHeading="Rank" overall={overall} skills={data.skills ?? []} meta={meta} />
          <div class="hs-side-tables">
            <Table head={['Boss', 'Rank', 'Kills']} empty="No boss kills yet." count={(data.bosses ?? []).length} label="Bosses">
              {(data.bosses ?? []).map((b: Json) => (
                <tr key={b.name}>
                  <td>
                    <Sprite id={meta?.boss_icons?.[b.name]} />
                    {b.name}
                  </td>
                  <td>{dashZero(b.rank, formatNumber)}</td>
                  <td>{num(b.kills)}</td>
                </tr>
              ))}
            </Table>
            {(data.clues ?? []).length > 0 && (
              <Table head={['Clue scrolls', 'Rank', 'Completed']} empty="" count={data.clues.length} label="Clue scrolls">
                {data.clues.map((c: Json) => (
                  <tr key={c.tier}>
                    <td>{clueTierName(c.tier)}</td>
                    <td>{dashZero(c.rank, formatNumber)}</td>
                    <td>{num(c.count)}</td>
                  </tr>
                ))}
              </Table>
            )}
          </div>
        </div>
      )}
    </div>
  );
}

function ActivityLog({ name }: { name: string }) {
  const actions = useFrame().use(HiscoresActions);
  const [answer, setAnswer] = useState<Json | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    actions.activity(name).then(
      (a) => !gone && setAnswer(a),
      (e) => !gone && setError(errorText(e)),
    );
    return () => {
      gone = true;
    };
  }, [actions, name]);
  if (error) return <p class="error">{error}</p>;
  if (!answer) return <p class="muted">Loading...</p>;
  const rows: Json[] = answer.rows ?? [];
  return (
    <Table head={['Activity', 'When']} empty="No activity yet." count={rows.length} label="Activity log">
      {rows.map((r, i) => (
        <tr key={i}>
          <td class="hs-activity">
            <ActivityIcon itemId={r.item_id ?? null} />
            {r.text}
          </td>
          <td title={fullTime(r.ts)}>{ageText(r.ts, answer.now ?? Date.now())}</td>
        </tr>
      ))}
    </Table>
  );
}

function GroupView({ data, meta, back, player }: { data: Json; meta: HiscoresMeta | null; back: () => void; player: (n: string) => void }) {
  const overall = data.overall ?? {};
  const members: Json[] = data.members ?? [];
  const lives = data.lives ?? 0;
  return (
    <div class="hs-group">
      <div class="hs-title-row">
        <button type="button" class="btn stone small" onClick={back}>
          Back
        </button>
        <h2 class="hs-name">
          <GroupBadge hardcore={!!data.hardcore} meta={meta} />
          {data.name}
        </h2>
        {data.hardcore && <span class="tone-orange">{lives === 1 ? '1 life left' : lives + ' lives left'}</span>}
        <span class="muted">{overall.rank ? 'Rank ' + formatNumber(overall.rank) + ' of ' + formatNumber(data.groups ?? 0) + ' groups' : 'Not ranked yet'}</span>
      </div>
      <div class="hs-player-tables">
        <Table head={['Member', 'Mode', 'Rank', 'Prestiges', 'Level', 'XP']} empty="No ranked members." count={members.length} label="Members">
          {members.map((m) => (
            <tr key={m.name}>
              <td>
                <Name who={m as Ranked} meta={meta} player={player} />
              </td>
              <td>
                <ModeText who={m as Ranked} meta={meta} group={() => undefined} />
              </td>
              <td>{dashZero(m.rank, formatNumber)}</td>
              <td class={m.prestiges > 0 ? 'tone-orange' : undefined}>{dashZero(m.prestiges, formatNumber)}</td>
              <td>{num(m.level)}</td>
              <td>{num(m.xp)}</td>
            </tr>
          ))}
        </Table>
        <SkillsTable label="Group skills" rankHeading="Group rank" overall={overall} skills={data.skills ?? []} meta={meta} />
      </div>
    </div>
  );
}

/** "Skill", the rank, "Prestiges", "Level", "XP": the "Overall" row first, then one per skill. */
function SkillsTable(props: { label: string; rankHeading: string; overall: Json; skills: Json[]; meta: HiscoresMeta | null }) {
  const { meta } = props;
  const rows = [
    { id: -1, name: 'Overall', ...props.overall, icon: meta?.overall_icon },
    ...props.skills.map((s) => ({ ...s, icon: meta?.skills.find((k) => k.id === s.id)?.icon })),
  ];
  return (
    <table class="hs-table" aria-label={props.label}>
      <thead>
        <tr>
          {['Skill', props.rankHeading, 'Prestiges', 'Level', 'XP'].map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((s: Json) => (
          <tr key={s.id}>
            <td>
              <Sprite id={s.icon} />
              {s.name}
            </td>
            <td>{dashZero(s.rank, formatNumber)}</td>
            <td class={s.prestiges > 0 ? 'tone-orange' : undefined}>{dashZero(s.prestiges, formatNumber)}</td>
            <td>{num(s.level)}</td>
            <td>{num(s.xp)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
