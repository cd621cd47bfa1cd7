// The vote screen: the header chips, the seven-day card, the toplists and what waits in game.
import { useEffect } from 'preact/hooks';
import { ProgressBar } from '../../components/ProgressBar';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import { assetUrl } from '../../util/assets';
import { VoteActions } from './actions';
import {
  CARD_DAYS,
  HOW_IT_WORKS,
  HOW_IT_WORKS_MUTED,
  claimHowText,
  claimsWaitingText,
  dayTiles,
  nextStepLines,
  siteStatus,
  streakText,
  votedText,
  waitingClaims,
  type VoteAnswer,
  type VoteSite,
} from './model';
import './vote.css';

export function VoteScreen() {
  const frame = useFrame();
  const s = usePageState();
  useEffect(() => frame.use(VoteActions).enter(), [frame, s.session.signedIn]);
  const answer = s.vote;
  const error = s.voteError;
  const now = Date.now();

  const card = answer?.card;
  const claims = card ? waitingClaims(card) : 0;
  return (
    <section class="screen vote" data-screen="vote">
      <Header>
        <h1 class="page-title">Vote</h1>
        {card && !error && (
          <span class="vote-chips">
            <span class="chip">
              Day {card.day} of {CARD_DAYS}
            </span>
            <span class="chip">{(card.points ?? 0) + ' vote points'}</span>
            {claims > 0 && <span class="chip green-text">{claimsWaitingText(claims)}</span>}
          </span>
        )}
      </Header>
      <div class="vote-body">
        {error ? (
          <p class="error">{error}</p>
        ) : !answer || !card ? (
          <p class="muted">Loading your vote card...</p>
        ) : (
          <>
            <VoteCardPanel answer={answer} now={now} />
            <div class="vote-columns">
              <Toplists sites={answer.sites ?? []} now={now} />
              <Rewards answer={answer} now={now} />
            </div>
            <HowItWorks />
          </>
        )}
      </div>
    </section>
  );
}

function VoteCardPanel({ answer, now }: { answer: VoteAnswer; now: number }) {
  const frame = useFrame();
  const tiles = dayTiles(answer.card, answer.rewards ?? {}, now);
  return (
    <div class="frame-box vote-card">
      <div class="vote-card-head">
        <h2>Your vote card</h2>
        <span class="vote-streak">
          <img class="pixel" src={assetUrl('ui/streak.png')} alt="" />
          {streakText(answer.card, now)}
        </span>
      </div>
      <ol class="vote-days">
        {tiles.map((t) => (
          <li key={t.day} class={'vote-day' + (t.next ? ' next' : '') + ' ' + t.state} data-day={t.day} data-state={t.state}>
            <span class={'vote-day-name tone-' + t.tone}>Day {t.day}</span>
            <span class="vote-day-pic">
              {t.picture.unknown ? (
                <span class="vote-unknown">?</span>
              ) : (
                <img class="pixel" src={t.picture.url ? frame.serverUrl(t.picture.url) : assetUrl(t.picture.asset!)} alt="" />
              )}
            </span>
            <span class={'vote-reward tone-' + t.reward.tone}>{t.reward.text}</span>
            <span class="small">{t.points}</span>
            {t.changes && <span class="small muted">{t.changes}</span>}
            {t.state === 'ready' && <span class="small tone-green">Ready to claim</span>}
            {t.state === 'claimed' && (
              <span class="tick" aria-label="Claimed">
                ✓
              </span>
            )}
          </li>
        ))}
      </ol>
    </div>
  );
}

/** Only web addresses become links: a toplist address is outside input. */
const isWeb = (url: string) => /^https?:\/\//i.test(url);

function Toplists({ sites, now }: { sites: VoteSite[]; now: number }) {
  const frame = useFrame();
  const voted = votedText(sites);
  return (
    <div class="frame-box vote-sites">
      <h2>Vote on every toplist</h2>
      {sites.length === 0 && <p class="muted">No toplists yet.</p>}
      {sites.map((site) => {
        const st = siteStatus(site, now);
        return (
          <div class="vote-site" key={site.name} data-site={site.name}>
            <div class="vote-site-text">
              <b>{site.name}</b>
              <span class={'small tone-' + st.tone}>{st.text}</span>
            </div>
            {st.done ? (
              <span class="tick" aria-label="Voted">
                ✓
              </span>
            ) : isWeb(site.url) ? (
              <a
                class="btn green small"
                href={site.url}
                target="_blank"
                rel="noopener noreferrer"
                onClick={(e) => {
                  if (!site.url.toLowerCase().startsWith('https://')) return;
                  e.preventDefault();
                  void frame.openUrl(site.url);
                }}
              >
                Vote
              </a>
            ) : (
              <button type="button" class="btn green small" disabled>
                Vote
              </button>
            )}
          </div>
        );
      })}
      {sites.length > 1 && <ProgressBar done={voted.voted} total={voted.total} label={voted.label} />}
    </div>
  );
}

function Rewards({ answer, now }: { answer: VoteAnswer; now: number }) {
  const claims = waitingClaims(answer.card);
  return (
    <div class="frame-box vote-rewards">
      <h2>Your rewards</h2>
      {claims > 0 && (
        <>
          <p class="tone-green vote-claims">{claimsWaitingText(claims)}</p>
          <p>{claimHowText(answer.card)}</p>
        </>
      )}
      {nextStepLines(answer, now).map((l) => (
        <p key={l.text} class={l.tone === 'plain' ? '' : 'tone-' + l.tone}>
          {l.text}
        </p>
      ))}
    </div>
  );
}

function HowItWorks() {
  return (
    <div class="frame-box vote-how">
      <h2>How it works</h2>
      {HOW_IT_WORKS.map((t) => (
        <p key={t}>{t}</p>
      ))}
      <p class="muted">{HOW_IT_WORKS_MUTED}</p>
    </div>
  );
}
