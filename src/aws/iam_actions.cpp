/*
 * Turns a constant table of commands and the IAM actions they need into a sorted list of distinct
 * actions, and answers lookups against that list. The action strings are split at blanks, a
 * trailing '*' is taken off and kept as the write flag, and repeats across rows are merged. This
 * happens once, on the first call that needs the list, and the search by name relies on the byte
 * order the merge leaves behind. Two more constant lists decide which actions count as
 * account-wide; they are kept by hand, so a new table row does not change them.
 */
#include "aws/iam_actions.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace calderix::aws {

namespace {

// The '*' is this table's own mark, not an IAM wildcard: "lambda:InvokeFunction*" stands for the
// single action lambda:InvokeFunction. The mark belongs to one row's use of the action, so
// elasticache:Connect is plain for valkey_connect and marked for valkey_write. Only blanks
// separate words, and a misspelt action still compiles and becomes a probed action of its own. An
// empty actions string, as for secrets_profile_accounts, adds nothing to the derived list, and the
// order of the rows does not affect it.
constexpr CommandPermissionRow kRows[] = {
    {"cloudwatch_list_dashboards",
     "cloudwatch:ListDashboards"},
    {"cloudwatch_get_dashboard",
     "cloudwatch:GetDashboard"},
    {"cloudwatch_list_metrics",
     "cloudwatch:ListMetrics"},
    {"cloudwatch_get_metric_data",
     "cloudwatch:GetMetricData"},
    {"cloudwatch_list_alarms",
     "cloudwatch:DescribeAlarms"},
    {"cloudwatch_alarm_history",
     "cloudwatch:DescribeAlarmHistory"},
    {"alarm_watch_configure",
     "cloudwatch:DescribeAlarms"},
    {"widget_pins_configure",
     "cloudwatch:DescribeAlarms cloudwatch:GetMetricData"},
    {"list_lambda_functions",
     "lambda:ListFunctions"},
    {"list_lambda_log_streams",
     "logs:DescribeLogStreams"},
    {"get_lambda_log_stream",
     "logs:GetLogEvents"},
    {"start_lambda_live_tail start_log_live_tail",
     "logs:StartLiveTail logs:DescribeLogGroups"},
    {"search_lambda_logs",
     "logs:FilterLogEvents"},
    {"get_lambda_metrics get_lambda_function_summaries",
     "cloudwatch:GetMetricData"},
    {"get_lambda_cold_starts",
     "logs:StartQuery logs:GetQueryResults logs:StopQuery"},
    {"list_log_groups describe_log_group",
     "logs:DescribeLogGroups"},
    {"list_log_streams",
     "logs:DescribeLogStreams"},
    {"start_logs_query",
     "logs:StartQuery"},
    {"get_logs_query_results",
     "logs:GetQueryResults"},
    {"stop_logs_query",
     "logs:StopQuery"},
    {"invoke_lambda_function",
     "lambda:InvokeFunction*"},
    {"list_ecs_clusters",
     "ecs:ListClusters ecs:DescribeClusters"},
    {"list_ecs_services",
     "ecs:ListServices ecs:DescribeServices"},
    {"get_ecs_service",
     "ecs:DescribeServices"},
    {"list_ecs_tasks",
     "ecs:ListTasks ecs:DescribeTasks"},
    {"get_ecs_task_definition get_ecs_task_definition_document",
     "ecs:DescribeTaskDefinition"},
    {"list_ecs_task_definition_revisions",
     "ecs:ListTaskDefinitions"},
    {"get_ecs_service_metrics",
     "cloudwatch:GetMetricData"},
    {"get_ecs_container_logs",
     "logs:GetLogEvents"},
    {"get_ecs_network_map",
     "ecs:ListTasks ecs:DescribeTasks ec2:DescribeNetworkInterfaces ec2:DescribeFlowLogs ec2:DescribeManagedPrefixLists ec2:GetManagedPrefixListEntries logs:StartQuery logs:GetQueryResults logs:StopQuery route53resolver:ListResolverQueryLogConfigAssociations route53resolver:GetResolverQueryLogConfig"},
    {"register_ecs_task_definition",
     "ecs:RegisterTaskDefinition* iam:PassRole*"},
    {"update_ecs_service",
     "ecs:UpdateService*"},
    {"list_ec2_instances",
     "ec2:DescribeInstances"},
    {"get_ec2_instance",
     "ec2:DescribeInstances ec2:DescribeInstanceStatus ec2:DescribeSecurityGroups ec2:DescribeVolumes"},
    {"get_ec2_instance_state",
     "ec2:DescribeInstances ec2:DescribeInstanceStatus"},
    {"get_ec2_console_output",
     "ec2:GetConsoleOutput"},
    {"start_ec2_instance",
     "ec2:StartInstances*"},
    {"stop_ec2_instance",
     "ec2:StopInstances*"},
    {"reboot_ec2_instance",
     "ec2:RebootInstances*"},
    {"open_ec2_ssm_session",
     "ssm:StartSession* ssm:TerminateSession* ssm:ResumeSession*"},
    {"list_state_machines",
     "states:ListStateMachines"},
    {"describe_state_machine",
     "states:DescribeStateMachine"},
    {"list_sfn_executions",
     "states:ListExecutions"},
    {"describe_sfn_execution",
     "states:DescribeExecution states:DescribeStateMachineForExecution"},
    {"get_sfn_execution_history",
     "states:GetExecutionHistory"},
    {"start_sfn_execution",
     "states:StartExecution*"},
    {"stop_sfn_execution",
     "states:StopExecution*"},
    {"redrive_sfn_execution",
     "states:RedriveExecution*"},
    {"list_rds_targets rds_metrics_describe",
     "rds:DescribeDBInstances rds:DescribeDBClusters"},
    {"rds_metrics_get",
     "cloudwatch:GetMetricData"},
    {"rds_pi_top_sql",
     "pi:GetResourceMetrics pi:DescribeDimensionKeys"},
    {"rds_pi_statement_text",
     "pi:GetDimensionKeyDetails"},
    {"rds_connect",
     "rds-db:connect secretsmanager:GetSecretValue"},
    {"list_dynamodb_tables",
     "dynamodb:ListTables"},
    {"describe_dynamodb_table",
     "dynamodb:DescribeTable"},
    {"read_dynamodb_items",
     "dynamodb:DescribeTable dynamodb:GetItem dynamodb:Query dynamodb:Scan"},
    {"list_sqs_queues",
     "sqs:ListQueues"},
    {"get_sqs_queue sqs_queue_depths",
     "sqs:GetQueueAttributes"},
    {"receive_sqs_messages",
     "sqs:ReceiveMessage*"},
    {"list_msk_clusters",
     "kafka:ListClustersV2 kafka:DescribeClusterV2"},
    {"describe_msk_cluster",
     "kafka:DescribeClusterV2 kafka:GetBootstrapBrokers kafka:ListNodes"},
    {"list_msk_topics",
     "kafka:ListTopics kafka-cluster:Connect kafka-cluster:DescribeTopic"},
    {"describe_msk_topic",
     "kafka:DescribeTopic kafka:DescribeTopicPartitions kafka-cluster:Connect kafka-cluster:DescribeTopic kafka-cluster:DescribeTopicDynamicConfiguration"},
    {"get_msk_configuration",
     "kafka:ListConfigurationRevisions kafka:DescribeConfigurationRevision"},
    {"list_msk_operations",
     "kafka:ListClusterOperationsV2"},
    {"kafka_overview",
     "kafka-cluster:Connect kafka-cluster:DescribeCluster kafka-cluster:DescribeTopic"},
    {"kafka_list_topics",
     "kafka-cluster:Connect kafka-cluster:DescribeTopic"},
    {"kafka_topic_detail",
     "kafka-cluster:Connect kafka-cluster:DescribeCluster kafka-cluster:DescribeTopic kafka-cluster:DescribeTopicDynamicConfiguration"},
    {"kafka_broker_configs",
     "kafka-cluster:Connect kafka-cluster:DescribeClusterDynamicConfiguration"},
    {"kafka_list_groups kafka_group_detail",
     "kafka-cluster:Connect kafka-cluster:DescribeGroup kafka-cluster:DescribeTopic"},
    {"kafka_read_messages kafka_read_message kafka_tail_start kafka_key_partition",
     "kafka-cluster:Connect kafka-cluster:DescribeTopic kafka-cluster:ReadData"},
    {"list_valkey_caches describe_valkey_cache",
     "elasticache:DescribeReplicationGroups elasticache:DescribeServerlessCaches elasticache:DescribeCacheClusters elasticache:DescribeUserGroups elasticache:DescribeUsers"},
    {"list_valkey_users",
     "elasticache:DescribeUserGroups elasticache:DescribeUsers"},
    {"valkey_connect valkey_scan valkey_key valkey_subscribe_start valkey_stream_start valkey_pubsub_channels valkey_discover_channels",
     "elasticache:Connect"},
    {"valkey_write",
     "elasticache:Connect*"},
    {"list_aws_profile_buckets",
     "s3:ListAllMyBuckets"},
    {"list_objects list_objects_recursive search_objects calculate_folder_size",
     "s3:ListBucket"},
    {"get_file_content get_file_preview download_file_to_path open_parquet_preview head_object",
     "s3:GetObject"},
    {"stat_object",
     "s3:GetObject s3:ListBucket"},
    {"get_signed_url",
     "s3:GetObject"},
    {"upload_file upload_paths create_folder create_multipart_upload upload_part complete_multipart_upload",
     "s3:PutObject*"},
    {"abort_multipart_upload",
     "s3:AbortMultipartUpload*"},
    {"delete_object delete_trash_folder",
     "s3:DeleteObject* s3:ListBucket"},
    {"rename_object",
     "s3:GetObject s3:PutObject* s3:DeleteObject*"},
    {"copy_object copy_object_file",
     "s3:GetObject s3:PutObject*"},
    {"copy_objects_folder",
     "s3:GetObject s3:ListBucket s3:PutObject*"},
    {"compress_objects",
     "s3:GetObject s3:PutObject*"},
    {"sync_folder",
     "s3:ListBucket s3:GetObject s3:PutObject* s3:DeleteObject*"},
    {"stream_transfer_object",
     "s3:GetObject s3:PutObject*"},
    {"stream_transfer_folder",
     "s3:GetObject s3:ListBucket s3:PutObject*"},
    {"create_bucket",
     "s3:CreateBucket*"},
    {"delete_bucket",
     "s3:DeleteBucket*"},
    {"get_s3_bucket_mappings",
     "s3:GetBucketLocation s3:GetBucketNotification lambda:ListEventSourceMappings lambda:GetFunctionConfiguration lambda:GetFunctionEventInvokeConfig sns:ListSubscriptionsByTopic sns:GetSubscriptionAttributes sns:GetTopicAttributes events:ListRules events:ListTargetsByRule events:DescribeRule sqs:GetQueueUrl sqs:GetQueueAttributes iam:ListAttachedRolePolicies iam:GetPolicy iam:GetPolicyVersion iam:ListRolePolicies iam:GetRolePolicy"},
    {"describe_mapping_target",
     "lambda:GetFunctionConfiguration sns:GetTopicAttributes sqs:GetQueueAttributes events:DescribeRule iam:GetRolePolicy"},
    {"list_load_balancers",
     "elasticloadbalancing:DescribeLoadBalancers elasticloadbalancing:DescribeLoadBalancerAttributes"},
    {"get_alb_log_insights",
     "elasticloadbalancing:DescribeLoadBalancers elasticloadbalancing:DescribeLoadBalancerAttributes s3:ListBucket s3:GetObject"},
    {"list_vpc_flow_logs",
     "ec2:DescribeVpcs ec2:DescribeSubnets ec2:DescribeFlowLogs ec2:DescribeNetworkInterfaces logs:DescribeLogGroups"},
    {"list_vpc_network_interfaces",
     "ec2:DescribeNetworkInterfaces ec2:DescribeVpcPeeringConnections ecs:ListClusters ecs:ListTasks ecs:DescribeTasks"},
    {"start_vpc_flow_query",
     "ec2:DescribeFlowLogs logs:StartQuery"},
    {"get_vpc_flow_query_results",
     "logs:GetQueryResults"},
    {"stop_vpc_flow_query",
     "logs:StopQuery"},
    {"secrets_profile_accounts",
     ""},
    {"secrets_kms_aliases",
     "kms:ListAliases"},
    {"s3_uri_picker_browse",
     "s3:GetBucketLocation s3:ListBucket"},
    {"secrets_open",
     "s3:GetBucketLocation s3:ListBucket s3:GetBucketVersioning s3:GetObject kms:Decrypt"},
    {"secrets_inspect_source secrets_file_status",
     "s3:GetBucketLocation s3:ListBucket s3:GetBucketVersioning s3:GetObject"},
    {"secrets_repo_pull secrets_terraform_status",
     "s3:GetBucketLocation s3:ListBucket s3:GetObject"},
    {"secrets_save",
     "s3:PutObject* s3:GetObject kms:GenerateDataKey* kms:Encrypt*"},
    {"secrets_create_file secrets_import_file",
     "s3:PutObject* kms:GenerateDataKey* kms:Encrypt*"},
    {"secrets_repo_push",
     "s3:PutObject* s3:GetObject kms:GenerateDataKey* kms:Encrypt*"},
    {"secrets_plan_direct",
     "secretsmanager:ListSecrets secretsmanager:DescribeSecret secretsmanager:GetSecretValue"},
    {"secrets_apply_direct",
     "secretsmanager:CreateSecret* secretsmanager:PutSecretValue* secretsmanager:UpdateSecret* secretsmanager:TagResource* secretsmanager:DescribeSecret"},
    {"secrets_reveal_deployed_value",
     "secretsmanager:DescribeSecret secretsmanager:GetSecretValue"},
    {"start_tunnel reconnect_tunnel",
     "ssm:StartSession* ssm:TerminateSession* ssm:ResumeSession*"},
    {"stop_tunnel",
     "ssm:TerminateSession*"},
    {"test_tunnel",
     "ssm:StartSession* ssm:TerminateSession*"},
    {"detect_tunnel_candidates",
     "ec2:DescribeInstances ec2:DescribeNetworkInterfaces ec2:DescribeSubnets ec2:DescribeSecurityGroups rds:DescribeDBInstances rds:DescribeDBClusters kafka:ListNodes elasticache:DescribeReplicationGroups elasticache:DescribeServerlessCaches elasticache:DescribeCacheClusters elasticache:DescribeCacheSubnetGroups ssm:DescribeInstanceInformation ssm:DescribeDocument ssm:ListDocuments ssm:GetDocument"},};

// Entries are compared as whole strings, so they carry no '*' and must match the action's spelling
// and case exactly. Naming an action here does not make it a probed one; that takes a row in
// kRows.
constexpr std::string_view kAccountWide[] = {
    "s3:ListAllMyBuckets",  "lambda:ListFunctions",    "ecs:ListClusters",         "ecs:ListTaskDefinitions",
    "dynamodb:ListTables",  "sqs:ListQueues",          "states:ListStateMachines", "kafka:ListClustersV2",
    "cloudwatch:ListDashboards", "cloudwatch:ListMetrics", "cloudwatch:GetMetricData", "logs:DescribeLogGroups",
    "secretsmanager:ListSecrets", "kms:ListAliases", "events:ListRules", "ssm:DescribeInstanceInformation",
    "ssm:ListDocuments",
};

// Families matched by their beginning, so a new ec2:Describe action in kRows counts as
// account-wide without an entry here. The service and the verb are both part of the prefix:
// ec2:GetConsoleOutput and route53resolver:GetResolverQueryLogConfig stay outside.
constexpr std::string_view kAccountWidePrefixes[] = {"ec2:Describe", "elasticloadbalancing:Describe",
                                                      "route53resolver:List"};

// Calls f once for each word of text, from left to right. The words are views into text, so f must
// copy what it wants to keep longer than text lives. Only the blank character separates words; a
// tab or line break would become part of one.
template <class F>
void for_each_word(std::string_view text, F f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    // The last word has no blank after it and ends with the text.
    if (end == std::string_view::npos) end = text.size();
    // Leading or doubled blanks give an empty stretch, which is skipped so that f never sees an
    // empty word.
    if (end > pos) f(text.substr(pos, end - pos));
    // Steps over the blank. After the last word this lands one past the size, which the loop test
    // catches before pos is used again: for "a b" the words start at 0 and 2, then pos is 4
    // against a size of 3.
    pos = end + 1;
  }
}

// Merges the actions of all rows through a map keyed by name, which removes duplicates and sorts
// in one go. The order is by bytes, so kafka-cluster:Connect comes before kafka:ListTopics,
// because '-' is lower than ':'. find_probed_action depends on this order.
std::vector<ProbedAction> derive_probed_actions() {
  std::map<std::string, bool> writes;
  for (const auto& row : kRows) {
    for_each_word(row.actions, [&](std::string_view word) {
      // The mark is read before it is cut off, and it has to go before the word becomes a key;
      // otherwise the marked and plain forms of one action would be two entries.
      const bool write = word.ends_with('*');
      if (write) word.remove_suffix(1);
      // A new key starts as false, and the |= keeps a true once any row has set it.
      // elasticache:Connect is plain in one row and marked in another, so it ends up as a write
      // whichever row comes first. A plain assignment would let the last row decide.
      writes[std::string(word)] |= write;
    });
  }
  std::vector<ProbedAction> out;
  out.reserve(writes.size());
  // Walking the map yields ascending names, so the vector is already sorted and must not be
  // reordered afterwards.
  for (auto& [name, write] : writes) out.push_back({name, write});
  return out;
}

}  // namespace

// Hands out the rows as written, so the '*' marks are still in the actions and callers have to
// split the words themselves. The span and its strings refer to constants and stay valid for the
// whole run.
std::span<const CommandPermissionRow> command_permission_table() { return kRows; }

const std::vector<ProbedAction>& probed_actions() {
  // Built on the first call and then shared; the language makes this initialisation run once even
  // when several threads arrive together. As the vector is const and never rebuilt, pointers to
  // its elements stay good until the program's statics are destroyed.
  static const std::vector<ProbedAction> actions = derive_probed_actions();
  return actions;
}

// Binary search over the shared list; the pointer returned belongs to that list and must not be
// freed. The name is case-sensitive and has to come without the table's '*': "ec2:StopInstances*"
// finds nothing.
const ProbedAction* find_probed_action(std::string_view name) {
  const auto& all = probed_actions();
  auto it = std::lower_bound(all.begin(), all.end(), name,
                             [](const ProbedAction& a, std::string_view n) { return a.name < n; });
  // lower_bound gives the first name not below the one asked for, which may be a different action
  // or the end. "ec2:Stop" lands on ec2:StopInstances, and only the equality test turns that into
  // null. The end test has to come first, since the end cannot be dereferenced.
  return it != all.end() && it->name == name ? &*it : nullptr;
}

// Judges the text alone and does not ask whether the action is probed. ec2:DescribeInstances
// passes by its prefix and lambda:ListFunctions by the exact list, while rds:DescribeDBInstances
// is in neither and gives false.
bool is_account_wide(std::string_view action) {
  if (std::find(std::begin(kAccountWide), std::end(kAccountWide), action) != std::end(kAccountWide)) return true;
  return std::any_of(std::begin(kAccountWidePrefixes), std::end(kAccountWidePrefixes),
                     [&](std::string_view p) { return action.starts_with(p); });
}

// Without a colon, find returns npos and substr then yields the whole text.
// "kafka-cluster:Connect" gives "kafka-cluster", which is a different service from "kafka". The
// result is a view into the argument and must not outlive it.
std::string_view action_service(std::string_view action) { return action.substr(0, action.find(':')); }

}  // namespace calderix::aws
