import { Loader2, ShieldAlert, ShieldCheck, ShieldQuestion } from 'lucide-react';
import { Tooltip } from '../kit';
import { usePermissionState } from './hooks';
import { statusButtonLook } from './permissions';

/** The title-bar button: what the selected profile's role may do, at a glance; a click rechecks. */
export function PermissionStatusButton() {
  const state = usePermissionState();
  if (!state.profile) return null;
  const look = statusButtonLook(state);
  const Icon = { spinner: Loader2, question: ShieldQuestion, alert: ShieldAlert, check: ShieldCheck }[look.icon];
  return (
    <Tooltip label={look.tooltip}>
      <button
        type="button"
        className={`btn btn--ghost btn--icon permission-button permission-button--${look.tone}`}
        aria-label={look.tooltip}
        data-tone={look.tone}
        onClick={() => void state.recheck()}
      >
        <Icon size={15} className={look.icon === 'spinner' ? 'spin' : undefined} aria-hidden />
      </button>
    </Tooltip>
  );
}
