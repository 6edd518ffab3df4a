// A stand-in for the managed-files side of the secrets feature: one workspace of files held in
// memory, an encrypted object whose identity the test moves, a repository copy state, the
// values to mask and the tool settings; it records every deploy it is asked to store.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "secrets/deploy/deploy_sources.hpp"
#include "support/fake_aws.hpp"

namespace calderix::secrets::deploy::stand_in {

class StandInSources : public DeploySources {
 public:
  std::vector<ManagedFile> files;
  EncryptedObject object{"ENC[encrypted bytes]", {"\"etag-1\"", std::string("ver-1"), "2025-01-31T09:30:00Z", 20}};
  bool object_gone = false;
  RepoCopy repo{"same", std::string("/repo/app.json"), std::string("repo-sha-1"), std::string("repo-sha-1"), std::nullopt};
  FileValues values{{"hunter2-secret-value"}, std::nullopt};
  std::optional<ManagedDocument> document;
  std::optional<std::string> document_failure;
  CallerIdentity caller{"123456789012", "arn:aws:iam::123456789012:user/deployer"};
  std::map<std::string, std::vector<std::string>> declared;  // file id -> names its repository copy declares
  std::string terraform = fake_terraform();
  std::vector<std::pair<std::string, std::string>> extra_environment;
  std::vector<std::pair<std::string, LastDeploy>> recorded;
  std::vector<std::string> locked;
  int document_reads = 0;

  static std::string fake_terraform() {
    return calderix::testing::FakeAws::source_dir() + "/tests/fakes/terraform/terraform";
  }

  Task<std::vector<ManagedFile>> load_workspace() override { co_return files; }
  Task<EncryptedObject> read_encrypted_object(const ManagedFile&) override {
    if (object_gone) throw UserError("The encrypted file does not exist in S3.");
    co_return object;
  }
  Task<ObjectHead> head_encrypted_object(const ManagedFile&) override {
    if (object_gone) co_return std::nullopt;
    co_return object.info;
  }
  Task<ManagedDocument> load_managed_document(const ManagedFile&, const std::optional<std::string>& version_id,
                                              const std::optional<std::string>& if_match) override {
    ++document_reads;
    if (document_failure) throw UserError(*document_failure);
    if (if_match && *if_match != object.info.etag) throw UserError("The S3 object changed since it was read.");
    if (version_id && version_id != object.info.version_id) throw UserError("The S3 object changed since it was read.");
    ManagedDocument doc = document.value_or(ManagedDocument{});
    doc.object = object.info;
    co_return doc;
  }
  RepoCopy repository_copy_status(const ManagedFile&, const std::string&) override { return repo; }
  Task<FileValues> file_secret_values(const ManagedFile&, const std::string&) override { co_return values; }
  std::optional<std::vector<std::string>> declared_secret_names(const ManagedFile& file) override {
    const auto it = declared.find(file.id);
    if (it == declared.end()) return std::nullopt;
    return it->second;
  }
  Task<CallerIdentity> identify_caller(const std::string&, const std::string&) override { co_return caller; }
  FileLock lock_managed_file(const std::string& id) override {
    std::lock_guard lock(mu_);
    for (const auto& l : locked) {
      if (l == id) throw UserError("Another operation on this file is still running.");
    }
    locked.push_back(id);
    return std::shared_ptr<void>(nullptr, [this, id](void*) {
      std::lock_guard lock(mu_);
      std::erase(locked, id);
    });
  }
  Task<void> record_last_deploy(const std::string& id, const LastDeploy& last) override {
    recorded.emplace_back(id, last);
    co_return;
  }
  std::string resolve_terraform_path() override { return terraform; }
  std::filesystem::path validate_working_directory(const std::string& dir) override {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(dir, ec);
    if (ec || !std::filesystem::is_directory(canonical)) throw UserError("Working directory does not exist.");
    return canonical;
  }
  std::vector<std::pair<std::string, std::string>> tool_environment(const std::string&,
                                                                   const std::string& profile) override {
    std::vector<std::pair<std::string, std::string>> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"AWS_PROFILE", profile}, {"TF_IN_AUTOMATION", "1"}};
    env.insert(env.end(), extra_environment.begin(), extra_environment.end());
    return env;
  }

 private:
  std::mutex mu_;
};

}  // namespace calderix::secrets::deploy::stand_in
