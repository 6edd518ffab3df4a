import { Button, DropdownMenu, MenuItem, Notice, StatusChip } from '../../kit';
import type { ManagedFile } from './commands';
import { fileBadges } from './fileBadges';
import { messages } from './messages';
import type { SecretsFiles } from './useSecretsRegistry';

// The list of managed files, direct ones and Terraform ones apart, each with its badges; the
// menu that adds a file and the tools button above it.

export function SecretsFileList({ files, selected, openDirty, onSelect, onNew, onImport, onTools }: {
  files: SecretsFiles;
  selected: string | null;
  /** The open document of the selected file holds unsaved edits. */
  openDirty: boolean;
  onSelect: (id: string) => void;
  onNew: () => void;
  onImport: () => void;
  onTools: () => void;
}) {
  const { registry, loadError, tools, statuses, drifts } = files;
  const toolError = tools?.sops.error ?? tools?.terraform.error ?? null;
  const groups: [string, ManagedFile[]][] = [
    [messages.direct, registry?.files.filter((f) => f.deployMode !== 'terraform') ?? []],
    [messages.terraform, registry?.files.filter((f) => f.deployMode === 'terraform') ?? []],
  ];

  return (
    <aside className="secrets-list">
      <div className="secrets-list-head">
        <h2>{messages.listTitle}</h2>
        <DropdownMenu label="Add a file" trigger={<Button>Add…</Button>}>
          <MenuItem onSelect={onNew}>New encrypted file…</MenuItem>
          <MenuItem onSelect={onImport}>Import existing file…</MenuItem>
        </DropdownMenu>
        <Button onClick={onTools}>{messages.tools}</Button>
      </div>
      {toolError && (
        <div className="secrets-tool-banner" role="alert">
          <span>{toolError}</span>
          <Button onClick={onTools}>{messages.setPath}</Button>
        </div>
      )}
      {!registry && !loadError && <p className="secrets-muted">{messages.loading}</p>}
      {loadError && <Notice>{loadError}</Notice>}
      {registry && registry.files.length === 0 && <p className="secrets-muted">{messages.empty}</p>}
      {groups.map(([title, files]) =>
        files.length ? (
          <section key={title}>
            <h3>{title}</h3>
            <ul>
              {files.map((f) => (
                <li key={f.id}>
                  <button
                    type="button"
                    className={f.id === selected ? 'secrets-file selected' : 'secrets-file'}
                    onClick={() => {
                      if (f.id !== selected) onSelect(f.id);
                    }}
                  >
                    <span className="secrets-file-label">{f.label}</span>
                    <span className="secrets-file-uri">{f.s3Uri.replace(/^s3:\/\//, '')}</span>
                    <span className="secrets-file-badges">
                      {fileBadges(f, statuses[f.id], drifts[f.id], openDirty && f.id === selected).map((b) => (
                        <StatusChip key={b.text} tone={b.tone} title={b.tip ?? undefined}>{b.text}</StatusChip>
                      ))}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ) : null,
      )}
    </aside>
  );
}
