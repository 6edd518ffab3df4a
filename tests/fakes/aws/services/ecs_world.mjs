// The ECS world of the fake endpoint, per region: clusters with settings, services with
// deployments and events, tasks with containers and attachments, task-definition families.
//
//   eu-west-1 (and any region not named below): one cluster "prod" with the services web,
//     api (its next rollout fails) and worker, running and stopped tasks, and the families web,
//     web-api (a longer family sharing web's prefix), api and worker.
//   us-east-1: clusters beta, Alpha, alpha, Ärger and bare (no settings); beta holds 23
//     services (one with 250 events, one whose deployment status is "primary" in lower case)
//     and 150 running tasks.
//   us-west-2: 120 clusters. ap-south-1: 510 clusters. eu-north-1: none.
export const ACCOUNT = '123456789012';

// 2025-12-17T10:00:00Z in epoch seconds, the time the world is set in.
export const BASE = 1765965600;

export const arn = (region, resource) => `arn:aws:ecs:${region}:${ACCOUNT}:${resource}`;

function container(name, image, extra = {}) {
  return {
    name,
    image,
    cpu: 128,
    memory: 256,
    essential: true,
    portMappings: [{ containerPort: 8080, hostPort: 8080, protocol: 'tcp', name: `${name}-http`, appProtocol: 'http' }],
    environment: [
      { name: 'LOG_LEVEL', value: 'info' },
      { name: 'REGION', value: 'eu-west-1' },
    ],
    secrets: [{ name: 'DB_PASSWORD', valueFrom: `arn:aws:secretsmanager:eu-west-1:${ACCOUNT}:secret:db-AbCdEf` }],
    mountPoints: [],
    volumesFrom: [],
    versionConsistency: 'enabled',
    logConfiguration: {
      logDriver: 'awslogs',
      options: { 'awslogs-stream-prefix': 'ecs', 'awslogs-region': 'eu-west-1', 'awslogs-group': `/ecs/${name}` },
    },
    ...extra,
  };
}

function family(region, name, revisions, containers, extra = {}) {
  const out = [];
  for (let r = 1; r <= revisions; r += 1) {
    out.push({
      taskDefinitionArn: arn(region, `task-definition/${name}:${r}`),
      containerDefinitions: structuredClone(containers),
      family: name,
      taskRoleArn: `arn:aws:iam::${ACCOUNT}:role/${name}-task`,
      executionRoleArn: `arn:aws:iam::${ACCOUNT}:role/ecsTaskExecutionRole`,
      networkMode: 'awsvpc',
      revision: r,
      volumes: [],
      status: 'ACTIVE',
      requiresAttributes: [{ name: 'com.amazonaws.ecs.capability.logging-driver.awslogs' }],
      placementConstraints: [],
      compatibilities: ['EC2', 'FARGATE'],
      runtimePlatform: { operatingSystemFamily: 'LINUX', cpuArchitecture: 'ARM64' },
      requiresCompatibilities: ['FARGATE'],
      cpu: '256',
      memory: '512',
      registeredAt: BASE - 86400 * (revisions - r + 1) + 0.123,
      registeredBy: `arn:aws:sts::${ACCOUNT}:assumed-role/deployer/ci`,
      ...structuredClone(extra),
    });
  }
  return out;
}

function deployment(id, taskDefinition, desired, state, at) {
  return {
    id,
    status: 'PRIMARY',
    taskDefinition,
    desiredCount: desired,
    pendingCount: 0,
    runningCount: desired,
    failedTasks: 0,
    createdAt: at,
    updatedAt: at + 120,
    launchType: 'FARGATE',
    platformVersion: '1.4.0',
    rolloutState: state,
    rolloutStateReason: state === 'COMPLETED' ? 'ECS deployment ecs-svc/1 completed.' : undefined,
  };
}

function service(region, cluster, name, opts = {}) {
  const td = opts.taskDefinition ?? arn(region, `task-definition/${name}:1`);
  const desired = opts.desired ?? 2;
  return {
    serviceArn: arn(region, `service/${cluster}/${name}`),
    serviceName: name,
    clusterArn: arn(region, `cluster/${cluster}`),
    loadBalancers: opts.loadBalancers ?? [],
    serviceRegistries: opts.serviceRegistries ?? [],
    status: 'ACTIVE',
    desiredCount: desired,
    runningCount: opts.running ?? desired,
    pendingCount: 0,
    launchType: opts.capacityProviderStrategy ? undefined : (opts.launchType ?? 'FARGATE'),
    capacityProviderStrategy: opts.capacityProviderStrategy,
    platformVersion: opts.launchType === 'EC2' ? undefined : 'LATEST',
    platformFamily: opts.launchType === 'EC2' ? undefined : 'Linux',
    taskDefinition: td,
    deploymentConfiguration: {
      deploymentCircuitBreaker: { enable: true, rollback: true },
      maximumPercent: 200,
      minimumHealthyPercent: 100,
    },
    deployments: opts.deployments ?? [deployment(`ecs-svc/${name}-1`, td, desired, 'COMPLETED', BASE - 7200)],
    roleArn: `arn:aws:iam::${ACCOUNT}:role/aws-service-role/ecs.amazonaws.com/AWSServiceRoleForECS`,
    events: opts.events ?? [
      { id: `${name}-e3`, createdAt: BASE - 60, message: `(service ${name}) has reached a steady state.` },
      { id: `${name}-e2`, createdAt: BASE - 3600, message: `(service ${name}) has started 1 tasks: (task 1a2b).` },
      { id: `${name}-e1`, createdAt: BASE - 5400, message: `(service ${name}) was unable to place a task because no container instance met all of its requirements.` },
    ],
    createdAt: BASE - 86400 * 30,
    placementConstraints: [],
    placementStrategy: [],
    networkConfiguration: opts.launchType === 'EC2' ? undefined : {
      awsvpcConfiguration: { subnets: ['subnet-0a1', 'subnet-0b2'], securityGroups: ['sg-0web'], assignPublicIp: 'DISABLED' },
    },
    healthCheckGracePeriodSeconds: opts.loadBalancers ? 60 : undefined,
    schedulingStrategy: 'REPLICA',
    deploymentController: { type: 'ECS' },
    createdBy: `arn:aws:iam::${ACCOUNT}:role/admin`,
    enableECSManagedTags: true,
    propagateTags: 'NONE',
    enableExecuteCommand: opts.exec ?? false,
    rolloutOutcome: opts.rolloutOutcome ?? 'COMPLETED',
  };
}

function task(region, cluster, id, opts = {}) {
  const stopped = opts.stopped ?? false;
  const started = opts.startedAt ?? BASE - 3600;
  const ip = opts.ip ?? '10.0.1.20';
  return {
    attachments: opts.launchType === 'EC2' ? [] : [{
      id: `eni-attach-${id}`,
      type: 'ElasticNetworkInterface',
      status: stopped ? 'DELETED' : 'ATTACHED',
      details: [
        { name: 'subnetId', value: 'subnet-0a1' },
        { name: 'networkInterfaceId', value: `eni-${id}` },
        { name: 'macAddress', value: '0a:1b:2c:3d:4e:5f' },
        ...(opts.detailIp === false ? [] : [{ name: 'privateIPv4Address', value: ip }]),
        { name: 'privateDnsName' },
      ],
    }],
    availabilityZone: 'eu-west-1a',
    clusterArn: arn(region, `cluster/${cluster}`),
    containers: (opts.containers ?? ['app']).map((name) => ({
      containerArn: arn(region, `container/${cluster}/${id}/${name}`),
      taskArn: arn(region, `task/${cluster}/${id}`),
      name,
      image: `${ACCOUNT}.dkr.ecr.eu-west-1.amazonaws.com/${name}:1.4.2`,
      imageDigest: 'sha256:0f3e1a',
      lastStatus: stopped ? 'STOPPED' : 'RUNNING',
      exitCode: stopped ? (opts.exitCode ?? 0) : undefined,
      reason: stopped && opts.exitCode ? 'OutOfMemoryError: Container killed due to memory usage' : undefined,
      networkBindings: opts.launchType === 'EC2' ? [{ bindIP: '0.0.0.0', containerPort: 80, hostPort: 32768, protocol: 'tcp' }] : [],
      networkInterfaces: [{ attachmentId: `eni-attach-${id}`, privateIpv4Address: ip }],
      healthStatus: 'HEALTHY',
      cpu: '128',
      memory: '256',
    })),
    cpu: '256',
    memory: '512',
    createdAt: started - 30,
    startedAt: opts.pending ? undefined : started,
    stoppingAt: stopped ? started + 600 : undefined,
    stoppedAt: stopped ? started + 620 : undefined,
    stopCode: stopped ? 'EssentialContainerExited' : undefined,
    stoppedReason: stopped ? (opts.stoppedReason ?? 'Essential container in task exited') : undefined,
    desiredStatus: stopped ? 'STOPPED' : 'RUNNING',
    lastStatus: stopped ? 'STOPPED' : (opts.pending ? 'PENDING' : 'RUNNING'),
    group: opts.service ? `service:${opts.service}` : 'family:batch',
    startedBy: opts.service ? `ecs-svc/${opts.service}` : 'scheduler',
    healthStatus: 'HEALTHY',
    launchType: opts.launchType ?? 'FARGATE',
    platformVersion: opts.launchType === 'EC2' ? '' : '1.4.0',
    taskArn: arn(region, `task/${cluster}/${id}`),
    taskDefinitionArn: opts.taskDefinitionArn ?? arn(region, `task-definition/${opts.service ?? 'batch'}:1`),
    serviceName: opts.service,
  };
}

function cluster(region, name, opts = {}) {
  return {
    clusterArn: arn(region, `cluster/${name}`),
    clusterName: name,
    status: 'ACTIVE',
    registeredContainerInstancesCount: opts.instances ?? 0,
    runningTasksCount: opts.running ?? 0,
    pendingTasksCount: 0,
    activeServicesCount: opts.services ?? 0,
    settings: opts.settings ?? [{ name: 'containerInsights', value: 'enabled' }],
    capacityProviders: opts.capacityProviders ?? ['FARGATE', 'FARGATE_SPOT'],
    services: [],
    tasks: [],
  };
}

function prodWorld(region) {
  const prod = cluster(region, 'prod', { running: 5, services: 3 });
  const td = (f, r) => arn(region, `task-definition/${f}:${r}`);
  prod.services.push(
    service(region, 'prod', 'web', {
      taskDefinition: td('web', 5),
      loadBalancers: [{ targetGroupArn: `arn:aws:elasticloadbalancing:${region}:${ACCOUNT}:targetgroup/web/0a1b`, containerName: 'web', containerPort: 8080 }],
    }),
    service(region, 'prod', 'api', {
      taskDefinition: td('api', 2),
      desired: 2,
      capacityProviderStrategy: [{ capacityProvider: 'FARGATE', weight: 1, base: 1 }, { capacityProvider: 'FARGATE_SPOT', weight: 3, base: 0 }],
      rolloutOutcome: 'FAILED',
    }),
    service(region, 'prod', 'worker', { taskDefinition: td('worker', 1), launchType: 'EC2', desired: 1 }),
  );
  prod.tasks.push(
    task(region, 'prod', '0a1b2c3d4e5f60718293a4b5c6d7e8f9', { service: 'web', taskDefinitionArn: td('web', 5), containers: ['web'], ip: '10.0.1.21' }),
    task(region, 'prod', '1b2c3d4e5f60718293a4b5c6d7e8f90a', { service: 'web', taskDefinitionArn: td('web', 5), containers: ['web'], startedAt: BASE - 600, ip: '10.0.1.22' }),
    task(region, 'prod', '2c3d4e5f60718293a4b5c6d7e8f90a1b', { service: 'web', taskDefinitionArn: td('web', 4), containers: ['web'], stopped: true, exitCode: 137, startedAt: BASE - 9000,
      stoppedReason: 'Essential container in task exited: the web container was killed after it used more memory than its hard limit of 512 MiB (OutOfMemoryError)' }),
    task(region, 'prod', '3d4e5f60718293a4b5c6d7e8f90a1b2c', { service: 'api', taskDefinitionArn: td('api', 2), containers: ['api'] }),
    task(region, 'prod', '4e5f60718293a4b5c6d7e8f90a1b2c3d', { service: 'api', taskDefinitionArn: td('api', 2), containers: ['api'], detailIp: false, ip: '10.0.2.9' }),
    task(region, 'prod', '5f60718293a4b5c6d7e8f90a1b2c3d4e', { service: 'worker', taskDefinitionArn: td('worker', 1), containers: ['worker'], launchType: 'EC2' }),
  );
  const families = [
    ...family(region, 'web', 30, [container('web', `${ACCOUNT}.dkr.ecr.eu-west-1.amazonaws.com/web:1.4.2`, { zOption: { b: 1, a: [{ d: 1, c: 2 }] } }),
      container('sidecar', 'public.ecr.aws/aws-observability/aws-otel-collector:latest', { essential: false, dependsOn: [{ containerName: 'web', condition: 'START' }] })]),
    ...family(region, 'web-api', 2, [container('web-api', 'nginx:1.27')]),
    ...family(region, 'api', 2, [container('api', `${ACCOUNT}.dkr.ecr.eu-west-1.amazonaws.com/api@sha256:9f8e7d`)]),
    ...family(region, 'worker', 1, [container('worker', 'busybox', { logConfiguration: undefined })], { networkMode: 'bridge', requiresCompatibilities: ['EC2'], runtimePlatform: undefined }),
  ];
  return { clusters: [prod], taskDefinitions: families, tags: { [td('web', 30)]: [{ key: 'team', value: 'web' }] } };
}

function manyServices(region) {
  const beta = cluster(region, 'beta', { running: 150, services: 23 });
  for (let i = 0; i < 23; i += 1) {
    const name = `svc-${String(i).padStart(2, '0')}`;
    const opts = {};
    if (i === 1) {
      opts.deployments = [
        { ...deployment('ecs-svc/old', arn(region, 'task-definition/svc:1'), 2, 'COMPLETED', BASE - 9000), status: 'ACTIVE' },
        { ...deployment('ecs-svc/lower', arn(region, 'task-definition/svc:2'), 2, 'IN_PROGRESS', BASE - 60), status: 'primary' },
      ];
    }
    if (i === 2) {
      opts.events = [];
      for (let e = 0; e < 250; e += 1) {
        opts.events.push({ id: `ev-${e}`, createdAt: e % 50 === 7 ? undefined : BASE - ((e * 37) % 250) * 60, message: `event ${e}` });
      }
    }
    beta.services.push(service(region, 'beta', name, opts));
  }
  for (let i = 0; i < 150; i += 1) {
    beta.tasks.push(task(region, 'beta', `t${String(i).padStart(31, '0')}`, { service: 'svc-00', startedAt: BASE - i * 60 }));
  }
  return {
    clusters: [
      beta,
      cluster(region, 'Alpha'),
      cluster(region, 'alpha', { settings: [{ name: 'containerInsights' }, { name: 'containerInsights', value: 'enabled' }] }),
      cluster(region, 'Ärger', { settings: [{ name: 'containerInsights', value: 'enhanced' }] }),
      cluster(region, 'bare', { settings: [], capacityProviders: [] }),
    ],
    taskDefinitions: [],
    tags: {},
  };
}

function numbered(region, count) {
  const clusters = [];
  for (let i = 0; i < count; i += 1) clusters.push(cluster(region, `c${String(i).padStart(3, '0')}`));
  return { clusters, taskDefinitions: [], tags: {} };
}

export function regionWorld(region) {
  switch (region) {
    case 'eu-north-1': return { clusters: [], taskDefinitions: [], tags: {} };
    case 'us-east-1': return manyServices(region);
    case 'us-west-2': return numbered(region, 120);
    case 'ap-south-1': return numbered(region, 510);
    default: return prodWorld(region);
  }
}
