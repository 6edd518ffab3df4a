import { Unplug } from 'lucide-react';
import type { ReactNode } from 'react';
import { Banner, Button, ConfirmStrip, IconButton, Notice, Select, StatusChip, formatSize } from '../../kit';
import { sessionMessages as s } from './sessionMessages';
import { confirmSentence, connectedText, userDetail, writeSwitchLabel } from './sessionModel';
import type { ValkeySession } from './useValkeySession';
import type { CacheUser } from './valkeyModel';

// The connection controls in the tunnel gate's bar, the write confirmation, and the frame a
// write form sits in (replaced by a sentence while writes are off).

export function ConnectionBar({ users, user, session, onChoose }: { users: CacheUser[] | null; user: CacheUser | null; session: ValkeySession; onChoose: (userId: string) => void }) {
  const c = session.connection;
  const mine = !!c && !!user && c.userId === user.userId;
  const lost = mine && c.health === 'lost';
  const placeholder = users === null ? s.loadingUsers : users.length === 0 ? s.noUsers : s.chooseUserPlaceholder;
  const switchTitle = !mine ? s.connectFirst : lost ? s.reconnectFirst : session.writes.on ? s.writesOnTitle : s.writesOffTitle;
  return (
    <>
      <span className="tunnel-bar__via">{s.as}</span>
      <span title={user ? user.unusable ?? user.accessString : undefined}>
        <Select
          label={s.userSelect}
          value={user?.userId ?? ''}
          placeholder={placeholder}
          options={(users ?? []).map((u) => ({ value: u.userId, label: u.userId, detail: userDetail(u), disabled: !!u.unusable }))}
          onChange={onChoose}
          bordered
          mono
        />
      </span>
      {user &&
        (user.access.readOnly ? (
          <StatusChip tone="info" title={s.readOnlyTagTitle}>{s.readOnlyTag}</StatusChip>
        ) : (
          <StatusChip tone="warning">{s.canWriteTag}</StatusChip>
        ))}
      <label className="valkey__switch" title={switchTitle}>
        <input
          type="checkbox"
          role="switch"
          aria-label={s.allowWrites}
          checked={session.writesAllowed}
          disabled={!mine || lost || session.switching}
          onChange={(e) => void session.setWrites(e.target.checked)}
        />
        <span>{writeSwitchLabel(session.writes, session.now)}</span>
      </label>
      {mine && (
        <>
          <span className="valkey__connected">{connectedText(c)}</span>
          <StatusChip tone={lost ? 'danger' : 'success'}>{lost ? s.disconnected : s.healthy}</StatusChip>
          <IconButton label={s.disconnect} icon={<Unplug size={14} />} onClick={session.close} />
        </>
      )}
    </>
  );
}

export function WriteConfirm({ session, cacheId, user }: { session: ValkeySession; cacheId: string; user: CacheUser | null }) {
  const r = session.pending;
  return (
    <>
      {session.switchError && <Notice>{session.switchError}</Notice>}
      {r && (
        <ConfirmStrip
          label={s.confirmLabel(r.title)}
          tone="danger"
          confirmLabel={r.confirmLabel ?? r.title}
          busy={session.writing}
          onCancel={session.cancelWrite}
          onConfirm={() => void session.confirmWrite(user)}
        >
          {confirmSentence(r, cacheId, user?.userId ?? '', formatSize)}
        </ConfirmStrip>
      )}
      {session.notice && <Banner onDismiss={session.dismissNotice}>{session.notice}</Banner>}
      {session.writeError && (
        <Banner tone="error" onDismiss={session.dismissNotice}>
          {session.writeError}
        </Banner>
      )}
    </>
  );
}

/** A write form, or the sentence that says why it cannot be used yet. */
export function WriteFrame({ session, user, what, children }: { session: ValkeySession; user: CacheUser | null; what: string; children: ReactNode }) {
  if (!session.writesAllowed) return <p className="valkey__hint">{s.writesOffForm(what)}</p>;
  if (user?.access.readOnly) {
    return (
      <div className="valkey__form valkey__form--blocked">
        <Notice tone="warning">{s.readOnlyUserWarning}</Notice>
        <fieldset disabled>{children}</fieldset>
      </div>
    );
  }
  return <div className="valkey__form">{children}</div>;
}

export function WriteButton({ session, children, ...rest }: { session: ValkeySession; children: ReactNode } & Omit<React.ComponentProps<typeof Button>, 'children'>) {
  return (
    <Button {...rest} disabled={rest.disabled || !!session.pending || session.writing}>
      {children}
    </Button>
  );
}
