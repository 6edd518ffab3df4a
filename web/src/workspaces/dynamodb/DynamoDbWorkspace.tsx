import { useEffect } from 'react';
import { SplitPane } from '../../components/SplitPane';
import { type WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { ItemPane } from './ItemPane';
import { TablesPane } from './TablesPane';
import { TableView } from './TableView';
import { useQueryFavourites } from './useQueryFavourites';
import { useTableList } from './useTableList';
import { useTableRead } from './useTableRead';
import './dynamodb.css';

// The DynamoDB workspace: the scope's tables on the left (useTableList) with the saved reads
// under them (useQueryFavourites), the chosen table and the read written over it in the middle
// (useTableRead), and the chosen item beside them. A new scope clears the list and the table.

export default function DynamoDbWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, profiles, onSwitchScope }: WorkspaceProps) {
  const requests = useLatestRequest();
  const list = useTableList({ profile, region, onContextChange, requests });
  const { tables, answeredRegion } = list;
  const reader = useTableRead({ profile, answeredRegion, onContextChange, requests });
  const scopeKey = `${profile}|${region}`;

  useEffect(() => {
    list.clear();
    reader.clear();
    if (profile) void list.loadTables(null, false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const favourites = useQueryFavourites({ profile, answeredRegion, tables, reader, profiles, onSwitchScope, onContextChange, open });
  const { selectedItem } = reader;

  return (
    <div className="workspace ddb" data-workspace="dynamodb">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="dynamodb-tables"
        left={<TablesPane profile={profile} list={list} reader={reader} favourites={favourites} />}
        right={selectedItem ? <ItemPane item={selectedItem} itemView={reader.itemView} onViewChange={reader.setItemView} /> : undefined}
      >
        <div className="ddb__main">
          <TableView profile={profile} answeredRegion={answeredRegion} reader={reader} favourites={favourites} />
        </div>
      </SplitPane>
    </div>
  );
}
