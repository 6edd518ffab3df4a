# The fuzz targets: each harness with the sources it covers and the libraries they use.
set(text src/core/text/utf8.cpp src/core/text/hex.cpp)
set(json src/core/json/json_allocator.cpp src/core/json/json_reader.cpp ${text})
set(secret_text src/core/text/secret_text.cpp src/core/text/secret_names.cpp src/core/text/secret_shapes.cpp
                src/core/text/secret_quick_test.cpp
                src/core/text/ascii.cpp)

calderix_fuzz(alb_log_line HARNESS tests/alb/fuzz/log_line_fuzz.cpp CORPUS tests/alb/fuzz/corpus
              SOURCES src/alb/log_entry.cpp src/alb/log_object.cpp src/alb/log_tally.cpp src/core/text/ascii.cpp
                      src/core/text/utf8.cpp src/core/text/time_text.cpp src/core/text/white_space.cpp
              LIBS -lz -lfmt)
calderix_fuzz(json_reader HARNESS tests/fuzz/json_reader_fuzz.cpp CORPUS tests/fuzz/corpus/json_reader
              SOURCES ${json} src/core/json/json_document.cpp LIBS -lfmt)
calderix_fuzz(aws_xml HARNESS tests/fuzz/aws_xml_fuzz.cpp CORPUS tests/fuzz/corpus/aws_xml
              SOURCES src/aws/protocol/xml_json.cpp src/aws/aws_error.cpp src/aws/http/http_types.cpp
                      src/core/text/percent.cpp src/core/text/ascii.cpp ${json}
              LIBS -lpugixml -lfmt)
calderix_fuzz(aws_config HARNESS tests/fuzz/aws_config_fuzz.cpp CORPUS tests/fuzz/corpus/aws_config
              SOURCES src/aws/config/profile_file.cpp src/aws/config/config_texts.cpp src/core/text/ascii.cpp ${text}
              LIBS -lfmt)
calderix_fuzz(sso_token HARNESS tests/fuzz/sso_token_fuzz.cpp CORPUS tests/fuzz/corpus/sso_token
              SOURCES src/aws/credentials/sso_token.cpp src/core/text/time_text.cpp src/core/text/ascii.cpp ${json}
              LIBS -lssl -lcrypto -lfmt)
calderix_fuzz(dynamodb_typed_json HARNESS tests/fuzz/dynamodb_typed_json_fuzz.cpp CORPUS tests/fuzz/corpus/dynamodb_typed_json
              MAX_LEN 16384 SOURCES src/dynamodb/typed_json.cpp src/core/text/base64.cpp ${json} LIBS -lfmt)
calderix_fuzz(kafka_batch HARNESS tests/fuzz/kafka_batch_fuzz.cpp CORPUS tests/fuzz/corpus/kafka_batch
              MAX_LEN 16384
              SOURCES src/kafka/record_batch.cpp src/kafka/batch_decompress.cpp src/kafka/kafka_codec.cpp
                      src/kafka/kafka_error.cpp src/kafka/kafka_texts.cpp src/core/text/utf8.cpp
              LIBS -lz -lsnappy -llz4 -lzstd -lfmt)
calderix_fuzz(kafka_response HARNESS tests/fuzz/kafka_response_fuzz.cpp CORPUS tests/fuzz/corpus/kafka_response
              SOURCES src/kafka/kafka_messages.cpp src/kafka/kafka_codec.cpp src/core/text/utf8.cpp LIBS -lfmt)
calderix_fuzz(postgres_messages HARNESS tests/fuzz/postgres_messages_fuzz.cpp CORPUS tests/fuzz/corpus/postgres_messages
              SOURCES src/postgres/wire_protocol.cpp LIBS -lfmt)
calderix_fuzz(scram HARNESS tests/fuzz/scram_fuzz.cpp CORPUS tests/fuzz/corpus/scram
              SOURCES src/postgres/scram.cpp src/core/text/base64.cpp src/core/text/hash.cpp src/core/text/hex.cpp
              LIBS -lssl -lcrypto -lfmt)
calderix_fuzz(event_stream HARNESS tests/fuzz/event_stream_fuzz.cpp CORPUS tests/fuzz/corpus/event_stream
              SOURCES src/logs/event_stream.cpp LIBS -lz)
calderix_fuzz(resp HARNESS tests/fuzz/resp_fuzz.cpp CORPUS tests/fuzz/corpus/resp
              SOURCES src/valkey/resp.cpp src/core/text/white_space.cpp ${text} LIBS -lfmt)
calderix_fuzz(smux HARNESS tests/fuzz/smux_fuzz.cpp CORPUS tests/fuzz/corpus/smux SOURCES src/ssm/smux.cpp LIBS -lfmt)
calderix_fuzz(websocket_frames HARNESS tests/fuzz/websocket_frames_fuzz.cpp CORPUS tests/fuzz/corpus/websocket_frames
              SOURCES src/ssm/websocket_frames.cpp LIBS -lfmt)
calderix_fuzz(agent_message HARNESS tests/fuzz/agent_message_fuzz.cpp CORPUS tests/fuzz/corpus/agent_message
              SOURCES src/ssm/agent_message.cpp src/ssm/ssm_texts.cpp src/core/text/hash.cpp ${json}
              LIBS -lssl -lcrypto -lfmt)
calderix_fuzz(widget_snapshot HARNESS tests/fuzz/widget_snapshot_fuzz.cpp CORPUS tests/fuzz/corpus/widget_snapshot
              MAX_LEN 16384 SOURCES src/widgets/core/snapshot_decoder.cpp ${json} LIBS -lfmt)
calderix_fuzz(value_decompress HARNESS tests/fuzz/value_decompress_fuzz.cpp CORPUS tests/fuzz/corpus/value_decompress
              SOURCES src/s3/previews/value_decompress.cpp src/core/text/base64.cpp ${json}
              LIBS -lz -lzstd -llz4 -lsnappy -lbrotlidec -lfmt)
calderix_fuzz(s3_list_xml HARNESS tests/fuzz/s3_list_xml_fuzz.cpp CORPUS tests/fuzz/corpus/s3_list_xml
              MAX_LEN 16384
              SOURCES src/s3/s3_requests.cpp src/s3/s3_records.cpp src/s3/s3_texts.cpp src/aws/aws_error.cpp src/aws/failure_class.cpp src/aws/fault_text.cpp src/aws/credential_texts.cpp
                      src/aws/http/http_types.cpp
                      src/core/text/percent.cpp src/core/text/time_text.cpp src/core/text/ascii.cpp ${json}
              LIBS -lpugixml -lfmt)
calderix_fuzz(object_glob HARNESS tests/fuzz/object_glob_fuzz.cpp CORPUS tests/fuzz/corpus/object_glob
              SOURCES src/s3/object_glob.cpp LIBS -lfmt)
calderix_fuzz(parquet_layer HARNESS tests/fuzz/parquet_layer_fuzz.cpp CORPUS tests/fuzz/corpus/parquet_layer
              MAX_LEN 16384
              SOURCES src/s3/previews/layer_expand.cpp src/s3/previews/preview_decompress.cpp src/s3/s3_texts.cpp
                      src/aws/aws_error.cpp src/aws/failure_class.cpp src/aws/fault_text.cpp src/aws/credential_texts.cpp src/aws/http/http_types.cpp
                      src/core/text/percent.cpp src/core/text/ascii.cpp ${json}
              LIBS -lz -lzstd -lfmt)
calderix_fuzz(sops_metadata HARNESS tests/fuzz/sops_metadata_fuzz.cpp CORPUS tests/fuzz/corpus/sops_metadata
              SOURCES src/secrets/sops_metadata.cpp src/secrets/secrets_texts.cpp src/aws/kms_arn.cpp src/aws/names.cpp
                      src/aws/aws_error.cpp src/aws/failure_class.cpp src/aws/fault_text.cpp src/aws/credential_texts.cpp src/aws/http/http_types.cpp src/core/json/json_document.cpp
                      src/core/text/white_space.cpp
                      src/core/text/percent.cpp src/core/text/ascii.cpp ${json}
              LIBS -lfmt)
calderix_fuzz(session_document HARNESS tests/fuzz/session_document_fuzz.cpp CORPUS tests/fuzz/corpus/session_document
              SOURCES src/ssm/session_document.cpp src/ssm/ssm_texts.cpp src/core/text/ascii.cpp src/core/text/white_space.cpp
                      src/core/text/hash.cpp ${json}
              LIBS -lre2 -lssl -lcrypto -lfmt)
calderix_fuzz(stream_mux HARNESS tests/fuzz/stream_mux_fuzz.cpp CORPUS tests/fuzz/corpus/stream_mux MAX_LEN 16384
              SOURCES src/ssm/stream_inbound.cpp src/ssm/smux.cpp src/ssm/queued_bytes.cpp src/ssm/ssm_texts.cpp
                      src/core/text/hash.cpp ${json}
              LIBS -lssl -lcrypto -lfmt)
calderix_fuzz(topic_configs HARNESS tests/fuzz/topic_configs_fuzz.cpp CORPUS tests/fuzz/corpus/topic_configs
              SOURCES src/kafka/topic_configs.cpp src/core/text/base64.cpp src/core/text/white_space.cpp ${json}
              LIBS -lfmt)
calderix_fuzz(json_preview HARNESS tests/fuzz/json_preview_fuzz.cpp CORPUS tests/fuzz/corpus/json_preview
              SOURCES src/aws/network_log/json_preview.cpp src/aws/network_log/log_masking.cpp
                      src/core/json/json_escape.cpp ${secret_text} ${text}
              LIBS -lfmt)
calderix_fuzz(secret_text HARNESS tests/fuzz/secret_text_fuzz.cpp CORPUS tests/fuzz/corpus/secret_text
              SOURCES ${secret_text} src/core/text/hex.cpp)
calderix_fuzz(secret_text_twice HARNESS tests/fuzz/secret_text_twice_fuzz.cpp CORPUS tests/fuzz/corpus/secret_text_twice
              SOURCES ${secret_text} src/core/text/hex.cpp)
calderix_fuzz(app_link HARNESS tests/fuzz/app_link_fuzz.cpp CORPUS tests/fuzz/corpus/app_link
              SOURCES src/desktop/app_link_parser.cpp src/desktop/web_url.cpp src/desktop/s3_links.cpp
                      src/aws/names.cpp src/core/text/percent.cpp src/core/text/ascii.cpp
                      src/core/text/white_space.cpp ${text}
              LIBS -lfmt)
calderix_fuzz(s3_multipart_xml HARNESS tests/fuzz/s3_multipart_xml_fuzz.cpp CORPUS tests/fuzz/corpus/s3_multipart_xml
              MAX_LEN 16384
              SOURCES src/s3/transfers/multipart.cpp src/s3/s3_requests.cpp src/s3/s3_records.cpp src/s3/s3_texts.cpp
                      src/aws/protocol/protocol.cpp src/aws/protocol/xml_json.cpp
                      src/aws/aws_error.cpp src/aws/failure_class.cpp src/aws/fault_text.cpp src/aws/credential_texts.cpp src/aws/http/http_types.cpp
                      src/core/text/percent.cpp src/core/text/time_text.cpp src/core/text/ascii.cpp ${json}
              LIBS -lpugixml -lfmt)
