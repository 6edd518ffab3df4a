import { frameMessages as m } from './messages';

// The first Tab stop of the window: a link, seen only when focused, that takes the focus past the
// title bar and the rail to the workspace in view, onto its list where it has one.

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex="0"]';

/** Where the skip lands inside `area`: the Tab stop of its first list in view, else its first control. */
export function workspaceFocusTarget(area: HTMLElement): HTMLElement | null {
  const shown = (el: HTMLElement) => el.closest('[hidden]') === null;
  const lists = [...area.querySelectorAll<HTMLElement>('[role="listbox"] [tabindex="0"], [role="list"] [tabindex="0"], [role="tree"] button')];
  const row = lists.find(shown);
  if (row) return row;
  return [...area.querySelectorAll<HTMLElement>(FOCUSABLE)].find(shown) ?? null;
}

export function SkipToWorkspace({ area }: { area: () => HTMLElement | null }) {
  return (
    <a
      className="skip-link"
      href="#workspace"
      onClick={(e) => {
        e.preventDefault();
        const root = area();
        if (!root) return;
        const target = workspaceFocusTarget(root);
        if (target) target.focus();
        else root.focus();
      }}
    >
      {m.skipToWorkspace}
    </a>
  );
}
