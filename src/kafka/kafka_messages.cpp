/*
 * Turns request structs into Kafka wire bytes and broker answers back into structs, field by field
 * in protocol order. Each encode and decode is given a version, and a test on it marks the
 * versions that carry a field; a decoder leaves a field at its default when the version lacks it.
 * Nothing here sets the flexible flag of the Writer or Reader, so the caller must make it match
 * the version first. Fields have no markers on the wire, so one read too many or too few misplaces
 * what follows. Malformed input ends in a CodecError, as do several requests that their version
 * can't express.
 */
#include "kafka/kafka_messages.hpp"

namespace calderix::kafka {

namespace {

// A null array and an empty one both come back as an empty vector; use read_array directly where
// the difference matters.
std::vector<std::int32_t> read_i32s(Reader& r) {
  std::vector<std::int32_t> out;
  read_array(r, [&] { out.push_back(r.i32()); });
  return out;
}

void write_i32s(Writer& w, const std::vector<std::int32_t>& items) {
  write_array(w, items, [&](std::int32_t v) { w.i32(v); });
}

std::vector<std::string> read_strings(Reader& r) {
  std::vector<std::string> out;
  read_array(r, [&] { out.push_back(r.string()); });
  return out;
}

void write_strings(Writer& w, const std::vector<std::string>& items) {
  write_array(w, items, [&](const std::string& s) { w.string(s); });
}

}  // namespace

// ApiVersions ---------------------------------------------------------------------------------

void ApiVersionsRequest::encode(Writer& w, std::int16_t version) const {
  // Before version 3 the request has no body at all, so nothing is written.
  if (version >= 3) {
    w.string("calderix");
    w.string("1");
    w.tags();
  }
}

ApiVersionsResponse ApiVersionsResponse::decode(Reader& r, std::int16_t version) {
  ApiVersionsResponse out;
  out.error_code = r.i16();
  read_array(r, [&] {
    ApiKey key;
    key.api_key = r.i16();
    key.min_version = r.i16();
    key.max_version = r.i16();
    r.tags();
    out.api_keys.push_back(key);
  });
  // The value isn't kept, but its four bytes must be consumed or the tag section would be read
  // from the wrong place.
  if (version >= 1) r.i32();  // throttle_time_ms
  r.tags();
  return out;
}

// SASL ----------------------------------------------------------------------------------------

void SaslHandshakeRequest::encode(Writer& w, std::int16_t) const { w.string(mechanism); }

SaslHandshakeResponse SaslHandshakeResponse::decode(Reader& r, std::int16_t) {
  SaslHandshakeResponse out;
  out.error_code = r.i16();
  out.mechanisms = read_strings(r);
  return out;
}

void SaslAuthenticateRequest::encode(Writer& w, std::int16_t) const {
  w.bytes(auth_bytes);
  w.tags();
}

SaslAuthenticateResponse SaslAuthenticateResponse::decode(Reader& r, std::int16_t version) {
  SaslAuthenticateResponse out;
  out.error_code = r.i16();
  out.error_message = r.nullable_string();
  // Copied because bytes returns a view into the response buffer, which the result may outlive. A
  // null here throws, unlike the error message above, which may be null.
  out.auth_bytes = std::string(r.bytes());
  if (version >= 1) out.session_lifetime_ms = r.i64();
  r.tags();
  return out;
}

// Metadata ------------------------------------------------------------------------------------

void MetadataRequest::encode(Writer& w, std::int16_t version) const {
  // No topics value means every topic and goes out as a null array. An empty vector is something
  // else: it writes a count of 0.
  if (!topics) {
    if (version == 0) throw CodecError("version 0 cannot ask for every topic");
    w.array_length(-1);
  } else {
    write_array(w, *topics, [&](const std::string& name) {
      // From version 10 on a 16-byte topic id stands before the name. It goes out as zeros, and
      // the name identifies the topic.
      if (version >= 10) w.buffer().append(16, '\0');  // topic_id
      w.string(name);
      w.tags();
    });
  }
  if (version >= 4) w.boolean(allow_auto_topic_creation);
  else if (allow_auto_topic_creation) throw CodecError("field not in this version");
  if (version >= 8 && version <= 10) {
    w.boolean(include_cluster_authorized_operations);
    w.boolean(include_topic_authorized_operations);
  }
  w.tags();
}

MetadataResponse MetadataResponse::decode(Reader& r, std::int16_t version) {
  MetadataResponse out;
  if (version >= 3) out.throttle_time_ms = r.i32();
  // The lambdas here and in the nested arrays share one reader, so each must consume exactly one
  // element, its tags included, before the next begins.
  read_array(r, [&] {
    Broker b;
    b.node_id = r.i32();
    b.host = r.string();
    b.port = r.i32();
    if (version >= 1) b.rack = r.nullable_string();
    r.tags();
    out.brokers.push_back(std::move(b));
  });
  if (version >= 2) out.cluster_id = r.nullable_string();
  if (version >= 1) out.controller_id = r.i32();
  read_array(r, [&] {
    Topic t;
    t.error_code = r.i16();
    t.name = r.nullable_string();
    if (version >= 10) r.take(16);  // topic_id
    if (version >= 1) t.is_internal = r.boolean();
    // A partition may carry its own error code while the topic's is 0, so both are kept for the
    // caller to check.
    read_array(r, [&] {
      Partition p;
      p.error_code = r.i16();
      p.partition_index = r.i32();
      p.leader_id = r.i32();
      if (version >= 7) p.leader_epoch = r.i32();
      // The node lists come in a fixed order: replicas, in-sync replicas, then offline ones from
      // version 5. They have the same shape, so swapping two reads would raise no error.
      p.replica_nodes = read_i32s(r);
      p.isr_nodes = read_i32s(r);
      if (version >= 5) p.offline_replicas = read_i32s(r);
      r.tags();
      t.partitions.push_back(std::move(p));
    });
    if (version >= 8) r.i32();  // topic_authorized_operations
    r.tags();
    out.topics.push_back(std::move(t));
  });
  // The cluster-wide field ends with version 10 while the one per topic goes on, hence the upper
  // bound here and none above.
  if (version >= 8 && version <= 10) r.i32();  // cluster_authorized_operations
  r.tags();
  return out;
}

// ListOffsets ---------------------------------------------------------------------------------

void ListOffsetsRequest::encode(Writer& w, std::int16_t version) const {
  w.i32(replica_id);
  if (version >= 2) w.i8(isolation_level);
  write_array(w, topics, [&](const Topic& t) {
    w.string(t.name);
    write_array(w, t.partitions, [&](const Partition& p) {
      w.i32(p.partition_index);
      // The leader epoch sits between the index and the timestamp, so it can't be moved to the end
      // with the other version tests.
      if (version >= 4) w.i32(p.current_leader_epoch);
      w.i64(p.timestamp);
      // Version 0 answers with a list of offsets; asking for one matches the decoder, which keeps
      // just the first.
      if (version == 0) w.i32(1);  // max_num_offsets
      w.tags();
    });
    w.tags();
  });
  w.tags();
}

ListOffsetsResponse ListOffsetsResponse::decode(Reader& r, std::int16_t version) {
  ListOffsetsResponse out;
  if (version >= 2) out.throttle_time_ms = r.i32();
  read_array(r, [&] {
    Topic t;
    t.name = r.string();
    read_array(r, [&] {
      Partition p;
      p.partition_index = r.i32();
      p.error_code = r.i16();
      // Version 0 sends an array of offsets and no timestamp, later versions one timestamp and one
      // offset. With an empty array the offset keeps its default, so an answer without an offset
      // isn't an error here.
      if (version == 0) {
        auto offsets = std::vector<std::int64_t>();
        read_array(r, [&] { offsets.push_back(r.i64()); });
        if (!offsets.empty()) p.offset = offsets.front();
      } else {
        p.timestamp = r.i64();
        p.offset = r.i64();
      }
      if (version >= 4) p.leader_epoch = r.i32();
      r.tags();
      t.partitions.push_back(p);
    });
    r.tags();
    out.topics.push_back(std::move(t));
  });
  r.tags();
  return out;
}

// Fetch ---------------------------------------------------------------------------------------

void FetchRequest::encode(Writer& w, std::int16_t version) const {
  // Version 12 makes Fetch flexible, and neither this encoder nor its decoder handles tag
  // sections. Raising kFetchMax past 11 needs both extended first.
  if (version >= 12) throw CodecError("flexible Fetch versions are not spoken");
  w.i32(replica_id);
  w.i32(max_wait_ms);
  w.i32(min_bytes);
  if (version >= 3) w.i32(max_bytes);
  if (version >= 4) w.i8(isolation_level);
  // The session fields exist from version 7, the same version that adds the list of forgotten
  // topics further down; the two tests belong together.
  if (version >= 7) {
    w.i32(session_id);
    w.i32(session_epoch);
  }
  write_array(w, topics, [&](const Topic& t) {
    w.string(t.topic);
    write_array(w, t.partitions, [&](const Partition& p) {
      w.i32(p.partition);
      if (version >= 9) w.i32(p.current_leader_epoch);
      w.i64(p.fetch_offset);
      if (version >= 5) w.i64(p.log_start_offset);
      w.i32(p.partition_max_bytes);
    });
  });
  // An empty list, not a null one: no partition is dropped from a fetch session.
  if (version >= 7) w.array_length(0);  // forgotten_topics_data
  if (version >= 11) w.string(rack_id);
}

FetchResponse FetchResponse::decode(Reader& r, std::int16_t version) {
  FetchResponse out;
  if (version >= 1) out.throttle_time_ms = r.i32();
  // From version 7 an error can concern the whole fetch, apart from the codes per partition. In
  // older versions this code stays at its default.
  if (version >= 7) {
    out.error_code = r.i16();
    out.session_id = r.i32();
  }
  read_array(r, [&] {
    Topic t;
    t.topic = r.string();
    read_array(r, [&] {
      Partition p;
      p.partition_index = r.i32();
      p.error_code = r.i16();
      p.high_watermark = r.i64();
      if (version >= 4) p.last_stable_offset = r.i64();
      if (version >= 5) p.log_start_offset = r.i64();
      if (version >= 4) {
        // Read into a local list first, so that a null array leaves the optional unset while an
        // empty one sets it to an empty list.
        std::vector<Aborted> aborted;
        if (read_array(r, [&] {
              Aborted a;
              a.producer_id = r.i64();
              a.first_offset = r.i64();
              aborted.push_back(a);
            }))
          p.aborted_transactions = std::move(aborted);
      }
      if (version >= 11) p.preferred_read_replica = r.i32();
      // Null records leave the field at its default. Others are copied, since the view points into
      // the response buffer; the batches inside stay undecoded here.
      if (auto records = r.nullable_bytes()) p.records = std::string(*records);
      t.partitions.push_back(std::move(p));
    });
    out.responses.push_back(std::move(t));
  });
  return out;
}

// OffsetFetch ---------------------------------------------------------------------------------

namespace {

// Absent topics ask for all offsets of the group through a null array, while an empty list asks
// for none.
void write_offset_topics(Writer& w, const std::optional<std::vector<OffsetFetchRequest::Topic>>& topics) {
  if (!topics) return w.array_length(-1);
  write_array(w, *topics, [&](const OffsetFetchRequest::Topic& t) {
    w.string(t.name);
    write_i32s(w, t.partition_indexes);
    w.tags();
  });
}

// Serves the single-group layout and the one per group of version 8, whose topic lists look the
// same. The leader epoch of version 5 stands between the offset and the metadata.
std::vector<OffsetFetchResponse::Topic> read_offset_topics(Reader& r, std::int16_t version) {
  std::vector<OffsetFetchResponse::Topic> out;
  read_array(r, [&] {
    OffsetFetchResponse::Topic t;
    t.name = r.string();
    read_array(r, [&] {
      OffsetFetchResponse::Partition p;
      p.partition_index = r.i32();
      p.committed_offset = r.i64();
      if (version >= 5) p.committed_leader_epoch = r.i32();
      p.metadata = r.nullable_string();
      p.error_code = r.i16();
      r.tags();
      t.partitions.push_back(std::move(p));
    });
    r.tags();
    out.push_back(std::move(t));
  });
  return out;
}

}  // namespace

void OffsetFetchRequest::encode(Writer& w, std::int16_t version) const {
  // Version 8 takes a list of groups; older ones take a single group with its topics. The caller
  // must fill the members that fit the version: from 8 on, group_id and topics are not written.
  if (version >= 8) {
    write_array(w, groups, [&](const Group& g) {
      w.string(g.group_id);
      write_offset_topics(w, g.topics);
      w.tags();
    });
  } else {
    // Dropping the list would send a request for whatever group_id holds, so a filled list is
    // refused here.
    if (!groups.empty()) throw CodecError("groups need version 8");
    w.string(group_id);
    // A null topic array has a meaning from version 2 on, so before that the topics must be named.
    if (!topics && version < 2) throw CodecError("version cannot ask for every offset");
    write_offset_topics(w, topics);
  }
  if (version >= 7) w.boolean(require_stable);
  w.tags();
}

OffsetFetchResponse OffsetFetchResponse::decode(Reader& r, std::int16_t version) {
  OffsetFetchResponse out;
  if (version >= 3) out.throttle_time_ms = r.i32();
  // The two layouts fill different members: groups from version 8, topics and error_code before.
  // The caller must look where its version put the answer.
  if (version >= 8) {
    read_array(r, [&] {
      Group g;
      g.group_id = r.string();
      g.topics = read_offset_topics(r, version);
      g.error_code = r.i16();
      r.tags();
      out.groups.push_back(std::move(g));
    });
  } else {
    out.topics = read_offset_topics(r, version);
    // Versions 0 and 1 have no code for the whole answer; errors show up on the partitions alone.
    if (version >= 2) out.error_code = r.i16();
  }
  r.tags();
  return out;
}

// FindCoordinator -----------------------------------------------------------------------------

void FindCoordinatorRequest::encode(Writer& w, std::int16_t version) const {
  // Version 4 replaces the single key with a list of keys, a layout this struct can't hold.
  if (version >= 4) throw CodecError("batched FindCoordinator is not spoken");
  w.string(key);
  // Version 0 can look up group coordinators only, so the key type has no place there and isn't
  // sent.
  if (version >= 1) w.i8(key_type);
  w.tags();
}

FindCoordinatorResponse FindCoordinatorResponse::decode(Reader& r, std::int16_t version) {
  FindCoordinatorResponse out;
  if (version >= 1) out.throttle_time_ms = r.i32();
  out.error_code = r.i16();
  if (version >= 1) out.error_message = r.nullable_string();
  out.node_id = r.i32();
  out.host = r.string();
  out.port = r.i32();
  r.tags();
  return out;
}

// DescribeConfigs -----------------------------------------------------------------------------

void DescribeConfigsRequest::encode(Writer& w, std::int16_t version) const {
  write_array(w, resources, [&](const Resource& res) {
    w.i8(res.resource_type);
    w.string(res.resource_name);
    // Absent keys ask for a resource's whole configuration through a null array; a given list
    // narrows it to those names.
    if (res.configuration_keys) write_strings(w, *res.configuration_keys);
    else w.array_length(-1);
    w.tags();
  });
  if (version >= 1) w.boolean(include_synonyms);
  if (version >= 3) w.boolean(include_documentation);
  w.tags();
}

DescribeConfigsResponse DescribeConfigsResponse::decode(Reader& r, std::int16_t version) {
  DescribeConfigsResponse out;
  out.throttle_time_ms = r.i32();
  read_array(r, [&] {
    Result res;
    res.error_code = r.i16();
    res.error_message = r.nullable_string();
    res.resource_type = r.i8();
    res.resource_name = r.string();
    read_array(r, [&] {
      Config c;
      c.name = r.string();
      c.value = r.nullable_string();
      c.read_only = r.boolean();
      // Version 0 sends a default flag, later versions a source byte in the same place. Each
      // branch derives the other member, so callers can use both: a set flag gives source 5, a
      // clear one -1, and source 5 sets the flag.
      if (version == 0) {
        c.is_default = r.boolean();
        c.config_source = c.is_default ? 5 : -1;
      } else {
        c.config_source = r.i8();
        c.is_default = c.config_source == 5;
      }
      c.is_sensitive = r.boolean();
      if (version >= 1) {
        // The synonyms are read and discarded, each as name, value, source and tags. They can't be
        // skipped in one step because the array carries a count of elements and no byte size.
        read_array(r, [&] {
          r.string();
          r.nullable_string();
          r.i8();
          r.tags();
        });
      }
      if (version >= 3) {
        r.i8();               // config_type
        r.nullable_string();  // documentation
      }
      r.tags();
      res.configs.push_back(std::move(c));
    });
    r.tags();
    out.results.push_back(std::move(res));
  });
  r.tags();
  return out;
}

// ListGroups ----------------------------------------------------------------------------------

void ListGroupsRequest::encode(Writer& w, std::int16_t version) const {
  if (version >= 4) write_strings(w, states_filter);
  else if (!states_filter.empty()) throw CodecError("states need version 4");
  w.tags();
}

ListGroupsResponse ListGroupsResponse::decode(Reader& r, std::int16_t version) {
  ListGroupsResponse out;
  if (version >= 1) out.throttle_time_ms = r.i32();
  out.error_code = r.i16();
  read_array(r, [&] {
    Group g;
    g.group_id = r.string();
    g.protocol_type = r.string();
    // Before version 4 the state keeps its default, so a missing state says nothing about the
    // group.
    if (version >= 4) g.group_state = r.string();
    r.tags();
    out.groups.push_back(std::move(g));
  });
  r.tags();
  return out;
}

// DescribeGroups ------------------------------------------------------------------------------

void DescribeGroupsRequest::encode(Writer& w, std::int16_t version) const {
  write_strings(w, groups);
  if (version >= 3) w.boolean(include_authorized_operations);
  w.tags();
}

DescribeGroupsResponse DescribeGroupsResponse::decode(Reader& r, std::int16_t version) {
  DescribeGroupsResponse out;
  if (version >= 1) out.throttle_time_ms = r.i32();
  // Each group has its own error code, so one failed group doesn't stop the others from being
  // decoded.
  read_array(r, [&] {
    Group g;
    g.error_code = r.i16();
    g.group_id = r.string();
    g.group_state = r.string();
    g.protocol_type = r.string();
    g.protocol_data = r.string();
    read_array(r, [&] {
      Member m;
      m.member_id = r.string();
      if (version >= 4) m.group_instance_id = r.nullable_string();
      m.client_id = r.string();
      m.client_host = r.string();
      // Metadata and assignment are kept as raw bytes, copied out of the buffer. Their content
      // depends on the group's protocol type, so it isn't parsed here.
      m.member_metadata = std::string(r.bytes());
      m.member_assignment = std::string(r.bytes());
      r.tags();
      g.members.push_back(std::move(m));
    });
    if (version >= 3) r.i32();  // authorized_operations
    r.tags();
    out.groups.push_back(std::move(g));
  });
  r.tags();
  return out;
}

// DescribeLogDirs -----------------------------------------------------------------------------

void DescribeLogDirsRequest::encode(Writer& w, std::int16_t) const {
  // Absent topics ask for every partition on the broker through a null array.
  if (!topics) {
    w.array_length(-1);
  } else {
    write_array(w, *topics, [&](const Topic& t) {
      w.string(t.topic);
      write_i32s(w, t.partitions);
      w.tags();
    });
  }
  w.tags();
}

DescribeLogDirsResponse DescribeLogDirsResponse::decode(Reader& r, std::int16_t version) {
  DescribeLogDirsResponse out;
  out.throttle_time_ms = r.i32();
  if (version >= 3) r.i16();  // error_code
  // Results nest as directory, topic, partition, so a topic can appear under several directories,
  // and a caller wanting its total size has to add them up.
  read_array(r, [&] {
    Result res;
    res.error_code = r.i16();
    res.log_dir = r.string();
    read_array(r, [&] {
      Topic t;
      t.name = r.string();
      read_array(r, [&] {
        Partition p;
        p.partition_index = r.i32();
        p.partition_size = r.i64();
        p.offset_lag = r.i64();
        p.is_future_key = r.boolean();
        r.tags();
        t.partitions.push_back(p);
      });
      r.tags();
      res.topics.push_back(std::move(t));
    });
    // Two more 64-bit values per directory arrive with version 4; they are consumed so that the
    // tags and the next directory line up.
    if (version >= 4) {
      r.i64();
      r.i64();
    }
    r.tags();
    out.results.push_back(std::move(res));
  });
  r.tags();
  return out;
}

}  // namespace calderix::kafka
