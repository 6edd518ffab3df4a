/* A Kafka cluster for tests: librdkafka's in-process mock brokers, started with the brokers
 * and topics given as arguments, kept alive until standard input closes.
 *
 *   calderix-kafka-mock [--brokers N] [--topic NAME:PARTITIONS[:REPLICAS]]... [--leader TOPIC:PARTITION:BROKER]...
 *
 * Prints the bootstrap list ("127.0.0.1:PORT,...") as its first line on standard output and
 * flushes it; records are produced with librdkafka clients such as `kcat -P -b <bootstrap>`.
 * Broker ids run from 1 to N. */
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void usage(void) {
  fprintf(stderr,
          "usage: calderix-kafka-mock [--brokers N] [--topic NAME:PARTITIONS[:REPLICAS]]... "
          "[--leader TOPIC:PARTITION:BROKER]...\n");
  exit(2);
}

/* Splits "a:b:c" in place at its last `count` colons (topic names may not hold a colon). */
static int split_fields(char *text, char **fields, int max) {
  int n = 0;
  char *save = NULL;
  for (char *part = strtok_r(text, ":", &save); part && n < max; part = strtok_r(NULL, ":", &save)) fields[n++] = part;
  return n;
}

int main(int argc, char **argv) {
  int brokers = 1;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--brokers") == 0 && i + 1 < argc) brokers = atoi(argv[++i]);
  }
  if (brokers < 1) usage();

  char error[512];
  rd_kafka_conf_t *conf = rd_kafka_conf_new();
  rd_kafka_conf_set(conf, "log_level", "3", error, sizeof error);
  rd_kafka_t *rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, error, sizeof error);
  if (!rk) {
    fprintf(stderr, "calderix-kafka-mock: %s\n", error);
    return 1;
  }
  rd_kafka_mock_cluster_t *cluster = rd_kafka_mock_cluster_new(rk, brokers);
  if (!cluster) {
    fprintf(stderr, "calderix-kafka-mock: could not start the mock cluster\n");
    return 1;
  }

  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--brokers") == 0) {
      i++;
    } else if (strcmp(argv[i], "--topic") == 0 && i + 1 < argc) {
      char *fields[3];
      int n = split_fields(argv[++i], fields, 3);
      if (n < 2) usage();
      int replicas = n == 3 ? atoi(fields[2]) : 1;
      rd_kafka_resp_err_t err = rd_kafka_mock_topic_create(cluster, fields[0], atoi(fields[1]), replicas);
      if (err) {
        fprintf(stderr, "calderix-kafka-mock: topic %s: %s\n", fields[0], rd_kafka_err2str(err));
        return 1;
      }
    } else if (strcmp(argv[i], "--leader") == 0 && i + 1 < argc) {
      char *fields[3];
      if (split_fields(argv[++i], fields, 3) != 3) usage();
      rd_kafka_mock_partition_set_leader(cluster, fields[0], atoi(fields[1]), atoi(fields[2]));
    } else {
      usage();
    }
  }

  printf("%s\n", rd_kafka_mock_cluster_bootstraps(cluster));
  fflush(stdout);

  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }

  rd_kafka_mock_cluster_destroy(cluster);
  rd_kafka_destroy(rk);
  return 0;
}
