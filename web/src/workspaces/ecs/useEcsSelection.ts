import { useState } from 'react';
import type { Cluster, ClusterTab, ServiceSummary, ServiceTab, Task, TaskStatus } from './ecsModel';

// What the ECS workspace shows: the open cluster or service, its tab, the task list's status and
// chosen task, the tree's expanded clusters and filter, and the event filter of a service.

export function useEcsSelection() {
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [filter, setFilter] = useState('');
  const [cluster, setCluster] = useState<Cluster | null>(null);
  const [service, setService] = useState<ServiceSummary | null>(null);
  const [hours, setHours] = useState(3);
  const [tab, setTab] = useState<ServiceTab>('overview');
  const [clusterTab, setClusterTab] = useState<ClusterTab>('services');
  const [taskStatus, setTaskStatus] = useState<TaskStatus>('RUNNING');
  const [selectedTask, setSelectedTask] = useState<Task | null>(null);
  const [editing, setEditing] = useState(false);
  const [eventFilter, setEventFilter] = useState('');
  const [warningsOnly, setWarningsOnly] = useState(false);

  const clear = () => {
    setExpanded(new Set());
    setCluster(null);
    setService(null);
    setSelectedTask(null);
    setEditing(false);
  };

  return {
    expanded,
    setExpanded,
    filter,
    setFilter,
    cluster,
    setCluster,
    service,
    setService,
    hours,
    setHours,
    tab,
    setTab,
    clusterTab,
    setClusterTab,
    taskStatus,
    setTaskStatus,
    selectedTask,
    setSelectedTask,
    editing,
    setEditing,
    eventFilter,
    setEventFilter,
    warningsOnly,
    setWarningsOnly,
    clear,
  };
}

export type EcsSelection = ReturnType<typeof useEcsSelection>;
