import { SplitPane } from '../../components/SplitPane';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { InstanceList as ListPane } from './InstanceList';
import { InstanceView } from './InstanceView';
import { useInstanceActions } from './useInstanceActions';
import { useInstances, useNoProfiles } from './useInstances';
import './ec2.css';

// The EC2 workspace: the scope's instances on the left and the chosen one in the middle
// (useInstances), with the state changes, the terminal and their notices (useInstanceActions).

export default function Ec2Workspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const noProfiles = useNoProfiles(profile);
  const instances = useInstances({ profile, region, active, onContextChange, open });
  const actions = useInstanceActions(profile, region, instances);
  const { list, selected } = instances;

  return (
    <div className="workspace ec2" data-workspace="ec2">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="ec2-instances"
        left={
          <div className="ec2__list">
            <ListPane
              profile={profile}
              region={instances.answeredRegion}
              instances={instances.instances}
              shown={instances.shown}
              truncated={list?.truncated ?? false}
              loading={instances.listLoading}
              error={instances.listError}
              filter={instances.filter}
              text={instances.text}
              selected={selected?.id ?? null}
              onText={instances.setText}
              onFilter={instances.setFilter}
              onRefresh={() => void instances.loadList(true)}
              onSelect={instances.select}
            />
          </div>
        }
      >
        <div className="ec2__main">
          <InstanceView profile={profile} noProfiles={noProfiles} instances={instances} actions={actions} />
        </div>
      </SplitPane>
    </div>
  );
}
