import { JsonView } from '../../components/code/CodeView';
import { SegmentedControl } from '../../kit';
import { valueText, type Item } from './dynamodbModel';
import { m } from './messages';

// The chosen item beside the table: its attributes one by one, or as typed JSON.

export function ItemPane({ item, itemView, onViewChange }: { item: Item; itemView: 'attributes' | 'json'; onViewChange: (view: 'attributes' | 'json') => void }) {
  return (
    <div className="ddb__item-pane" role="region" aria-label={m.selectedItem}>
      <strong>{m.selectedItem}</strong>
      <SegmentedControl label={m.itemView} value={itemView} onChange={onViewChange} options={[{ value: 'attributes', label: m.attributes }, { value: 'json', label: m.typedJson }]} />
      {itemView === 'json' ? (
        <JsonView value={JSON.stringify(item, null, 2)} label={m.typedJson} maxHeight={1200} />
      ) : (
        <dl>
          {Object.entries(item).map(([k, v]) => (
            <div key={k}><dt>{`${k} · ${Object.keys(v ?? {})[0] ?? ''}`}</dt><dd className="mono">{valueText(v)}</dd></div>
          ))}
        </dl>
      )}
    </div>
  );
}
