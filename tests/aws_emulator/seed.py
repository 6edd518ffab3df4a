#!/usr/bin/env python3
"""Seeds a moto_server with one service's world through boto3 and prints what it made as JSON.

    python3 seed.py SECTION ENDPOINT REGION

Each section makes a small world a user would have (names with spaces and Unicode where the
service allows them) and prints the names, ids and counts the tests compare answers with.
"""
import io
import json
import sys
import zipfile

import boto3

SECTION, ENDPOINT, REGION = sys.argv[1], sys.argv[2], sys.argv[3]
ACCOUNT = "123456789012"


def client(name, region=REGION):
    return boto3.client(name, endpoint_url=ENDPOINT, region_name=region,
                        aws_access_key_id="testing", aws_secret_access_key="testing")


def network():
    ec2 = client("ec2")
    vpc = ec2.create_vpc(CidrBlock="10.7.0.0/16")["Vpc"]["VpcId"]
    subnets = [ec2.create_subnet(VpcId=vpc, CidrBlock=f"10.7.{i}.0/24", AvailabilityZone=f"{REGION}{zone}")
               ["Subnet"]["SubnetId"] for i, zone in ((1, "a"), (2, "b"))]
    group = ec2.create_security_group(GroupName="web", Description="web", VpcId=vpc)["GroupId"]
    return vpc, subnets, group


def seed_ec2():
    ec2 = client("ec2")
    image = ec2.describe_images(Owners=["amazon"])["Images"][0]["ImageId"]
    made = ec2.run_instances(ImageId=image, MinCount=3, MaxCount=3, InstanceType="t3.micro",
                             TagSpecifications=[{"ResourceType": "instance",
                                                 "Tags": [{"Key": "Name", "Value": "web server"}]}])
    ids = sorted(i["InstanceId"] for i in made["Instances"])
    ec2.create_tags(Resources=[ids[0]], Tags=[{"Key": "Name", "Value": "Café ☕"}])
    ec2.stop_instances(InstanceIds=[ids[2]])
    return {"instances": ids, "named": {ids[0]: "Café ☕", ids[1]: "web server", ids[2]: "web server"},
            "stopped": ids[2], "image": image, "type": "t3.micro"}


def seed_s3():
    s3 = client("s3")
    bucket = "moto-browser"
    if REGION == "us-east-1":
        s3.create_bucket(Bucket=bucket)
    else:
        s3.create_bucket(Bucket=bucket, CreateBucketConfiguration={"LocationConstraint": REGION})
    many = [f"many/k{i:04d}.txt" for i in range(1005)]
    for key in many:
        s3.put_object(Bucket=bucket, Key=key, Body=b"x")
    special = {"spaced/a b.txt": "with a space", "spaced/naïve €.txt": "unicode key", "top.txt": "héllo"}
    for key, body in special.items():
        s3.put_object(Bucket=bucket, Key=key, Body=body.encode())
    return {"bucket": bucket, "many": len(many), "special": special}


def seed_sqs():
    sqs = client("sqs")
    urls = {}
    for name in ("orders", "jobs.fifo", "alpha"):
        attributes = {"FifoQueue": "true"} if name.endswith(".fifo") else {}
        urls[name] = sqs.create_queue(QueueName=name, Attributes=attributes)["QueueUrl"]
    bodies = ["first order", "second order ✓"]
    for body in bodies:
        sqs.send_message(QueueUrl=urls["orders"], MessageBody=body,
                         MessageAttributes={"kind": {"DataType": "String", "StringValue": "order"}})
    return {"urls": urls, "bodies": bodies}


def seed_dynamodb():
    db = client("dynamodb")
    db.create_table(TableName="orders", BillingMode="PAY_PER_REQUEST",
                    AttributeDefinitions=[{"AttributeName": "pk", "AttributeType": "S"},
                                          {"AttributeName": "sk", "AttributeType": "N"}],
                    KeySchema=[{"AttributeName": "pk", "KeyType": "HASH"}, {"AttributeName": "sk", "KeyType": "RANGE"}])
    db.create_table(TableName="users", BillingMode="PAY_PER_REQUEST",
                    AttributeDefinitions=[{"AttributeName": "id", "AttributeType": "S"}],
                    KeySchema=[{"AttributeName": "id", "KeyType": "HASH"}])
    for i in range(12):
        db.put_item(TableName="orders", Item={"pk": {"S": f"c#{i % 3}"}, "sk": {"N": str(i)},
                                              "total": {"N": f"{i}.5"}, "note": {"S": f"order {i} ✓"}})
    return {"tables": ["orders", "users"], "items": 12, "keys": ["pk", "sk"]}


def seed_cloudwatch():
    cw = client("cloudwatch")
    cw.put_metric_data(Namespace="Shop", MetricData=[
        {"MetricName": "Orders", "Dimensions": [{"Name": "Site", "Value": "eu"}], "Value": v} for v in (1.0, 2.0, 3.0)])
    cw.put_metric_alarm(AlarmName="orders low", Namespace="Shop", MetricName="Orders", Statistic="Sum",
                        Dimensions=[{"Name": "Site", "Value": "eu"}], Period=60, EvaluationPeriods=1,
                        Threshold=1.0, ComparisonOperator="LessThanThreshold")
    cw.put_metric_alarm(AlarmName="cpu high", Namespace="AWS/EC2", MetricName="CPUUtilization", Statistic="Average",
                        Period=300, EvaluationPeriods=2, Threshold=90.0, ComparisonOperator="GreaterThanThreshold")
    cw.set_alarm_state(AlarmName="cpu high", StateValue="ALARM", StateReason="seeded")
    cw.put_dashboard(DashboardName="shop", DashboardBody=json.dumps({"widgets": []}))
    return {"alarms": ["cpu high", "orders low"], "alarming": "cpu high", "namespace": "Shop", "metric": "Orders",
            "dashboard": "shop"}


def seed_logs():
    logs = client("logs")
    groups = ["/aws/lambda/orders", "/app/web", "/app/worker"]
    for g in groups:
        logs.create_log_group(logGroupName=g)
    for s in ("2024/01/01/[$LATEST]abc", "2024/01/02/[$LATEST]def"):
        logs.create_log_stream(logGroupName="/app/web", logStreamName=s)
    logs.put_log_events(logGroupName="/app/web", logStreamName="2024/01/01/[$LATEST]abc",
                        logEvents=[{"timestamp": 1704067200000 + i, "message": f"line {i} ✓"} for i in range(3)])
    return {"groups": sorted(groups), "streams": ["2024/01/01/[$LATEST]abc", "2024/01/02/[$LATEST]def"], "events": 3}


def zipped():
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        z.writestr("index.py", "def handler(event, context):\n    return event\n")
    return data.getvalue()


def seed_lambda():
    iam = client("iam")
    role = iam.create_role(RoleName="lambda-run", AssumeRolePolicyDocument=json.dumps({"Version": "2012-10-17",
                           "Statement": []}))["Role"]["Arn"]
    lam = client("lambda")
    names = ["orders-api", "reports", "sso-sync"]
    for n in names:
        lam.create_function(FunctionName=n, Runtime="python3.12", Role=role, Handler="index.handler",
                            Code={"ZipFile": zipped()}, MemorySize=256, Timeout=30)
    return {"functions": names, "runtime": "python3.12", "memory": 256}


def seed_ecs():
    ecs = client("ecs")
    ecs.create_cluster(clusterName="prod")
    ecs.create_cluster(clusterName="beta")
    family = "web"
    arns = [ecs.register_task_definition(family=family, containerDefinitions=[
        {"name": "app", "image": f"nginx:1.{n}", "memory": 256, "essential": True}])["taskDefinition"]["taskDefinitionArn"]
        for n in (25, 26)]
    ecs.create_service(cluster="prod", serviceName="web", taskDefinition=arns[0], desiredCount=2)
    ecs.create_service(cluster="prod", serviceName="api", taskDefinition=arns[0], desiredCount=1)
    return {"clusters": ["beta", "prod"], "services": ["api", "web"], "taskDefinitions": arns}


def seed_sfn():
    sfn = client("stepfunctions")
    definition = json.dumps({"StartAt": "Wait", "States": {"Wait": {"Type": "Wait", "Seconds": 600, "End": True}}})
    role = f"arn:aws:iam::{ACCOUNT}:role/sfn-run"
    machines = {}
    for n in ("checkout", "refunds"):
        machines[n] = sfn.create_state_machine(name=n, definition=definition, roleArn=role)["stateMachineArn"]
    runs = [sfn.start_execution(stateMachineArn=machines["checkout"], name=f"run-{i}", input='{"n": %d}' % i)
            ["executionArn"] for i in range(3)]
    return {"machines": machines, "executions": runs}


def seed_elbv2():
    vpc, subnets, group = network()
    elb = client("elbv2")
    made = {}
    for name, kind in (("public-web", "application"), ("tcp-edge", "network")):
        extra = {"SecurityGroups": [group]} if kind == "application" else {}
        lb = elb.create_load_balancer(Name=name, Subnets=subnets, Type=kind, Scheme="internet-facing", **extra)
        made[name] = lb["LoadBalancers"][0]["LoadBalancerArn"]
    return {"loadBalancers": made, "vpc": vpc}


def seed_rds():
    rds = client("rds")
    rds.create_db_instance(DBInstanceIdentifier="orders-db", DBInstanceClass="db.t3.micro", Engine="postgres",
                           MasterUsername="admin", MasterUserPassword="password123", AllocatedStorage=20)
    rds.create_db_cluster(DBClusterIdentifier="analytics", Engine="aurora-postgresql", MasterUsername="admin",
                          MasterUserPassword="password123")
    return {"instances": ["orders-db"], "clusters": ["analytics"]}


def seed_elasticache():
    ec = client("elasticache")
    ec.create_replication_group(ReplicationGroupId="sessions", ReplicationGroupDescription="Session cache",
                                Engine="valkey", CacheNodeType="cache.t3.micro", NumCacheClusters=2)
    return {"groups": ["sessions"]}


def seed_msk():
    _, subnets, group = network()
    kafka = client("kafka")
    arn = kafka.create_cluster(ClusterName="events", KafkaVersion="3.6.0", NumberOfBrokerNodes=2,
                               BrokerNodeGroupInfo={"InstanceType": "kafka.m5.large", "ClientSubnets": subnets,
                                                    "SecurityGroups": [group]})["ClusterArn"]
    return {"clusters": {"events": arn}}


def seed_mappings():
    s3, sns, sqs, events = client("s3"), client("sns"), client("sqs"), client("events")
    bucket = "moto-uploads"
    s3.create_bucket(Bucket=bucket, CreateBucketConfiguration={"LocationConstraint": REGION})
    topic = sns.create_topic(Name="uploads")["TopicArn"]
    queue_url = sqs.create_queue(QueueName="thumbnails")["QueueUrl"]
    queue = sqs.get_queue_attributes(QueueUrl=queue_url, AttributeNames=["QueueArn"])["Attributes"]["QueueArn"]
    sns.subscribe(TopicArn=topic, Protocol="sqs", Endpoint=queue)
    s3.put_bucket_notification_configuration(Bucket=bucket, NotificationConfiguration={
        "TopicConfigurations": [{"Id": "to-topic", "TopicArn": topic, "Events": ["s3:ObjectCreated:*"]}],
        "QueueConfigurations": [{"Id": "to-queue", "QueueArn": queue, "Events": ["s3:ObjectRemoved:*"],
                                 "Filter": {"Key": {"FilterRules": [{"Name": "prefix", "Value": "images/"}]}}}],
        "EventBridgeConfiguration": {}})
    events.put_rule(Name="uploads-rule", EventPattern=json.dumps(
        {"source": ["aws.s3"], "detail-type": ["Object Created"], "detail": {"bucket": {"name": [bucket]}}}))
    events.put_targets(Rule="uploads-rule", Targets=[{"Id": "q", "Arn": queue}])
    return {"bucket": bucket, "topic": topic, "queue": queue, "rule": "uploads-rule"}


def seed_sts_refusal():
    # Three calls, all the server lets pass unchecked when started with
    # INITIAL_NO_AUTH_ACTION_COUNT=3: afterwards it checks every request's keys and policies.
    iam = client("iam", "us-east-1")
    iam.create_user(UserName="no-roles")
    key = iam.create_access_key(UserName="no-roles")["AccessKey"]
    iam.put_user_policy(UserName="no-roles", PolicyName="list-only", PolicyDocument=json.dumps(
        {"Version": "2012-10-17", "Statement": [{"Effect": "Allow", "Action": "s3:ListAllMyBuckets", "Resource": "*"}]}))
    return {"accessKeyId": key["AccessKeyId"], "secretAccessKey": key["SecretAccessKey"]}


def seed_none():
    return {}


SECTIONS = {"sts_refusal": seed_sts_refusal, "ec2": seed_ec2, "s3": seed_s3, "sqs": seed_sqs, "dynamodb": seed_dynamodb, "cloudwatch": seed_cloudwatch,
            "logs": seed_logs, "lambda": seed_lambda, "ecs": seed_ecs, "sfn": seed_sfn, "elbv2": seed_elbv2,
            "rds": seed_rds, "elasticache": seed_elasticache, "msk": seed_msk, "mappings": seed_mappings, "none": seed_none}

print(json.dumps(SECTIONS[SECTION](), ensure_ascii=False))
