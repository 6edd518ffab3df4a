#include "secrets/managed_file_checks.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "secrets/terraform_args.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

struct Fixture {
  TempDir dir{"calderix-secrets-checks."};
  Fixture() {
    fs::create_directories(dir / "repo");
    fs::create_directories(dir / "stack");
    fs::create_directories(dir / "folder.json");
  }
  ManagedFile direct() const {
    ManagedFile f;
    f.id = "app-prod_1";
    f.label = "App";
    f.s3_uri = "s3://bucket-one/env/prod.json";
    f.s3_profile = "prod";
    f.deploy_mode = "direct";
    f.wrapper_key = "stage_secrets";
    f.target = DirectTarget{"deploy", "eu-west-1"};
    return f;
  }
  ManagedFile terraform() const {
    ManagedFile f = direct();
    f.deploy_mode = "terraform";
    f.target.reset();
    f.git_path = (dir / "repo/prod.json").string();
    f.terraform_targets.push_back(TerraformTarget{"stack", "Stack", (dir / "stack").string(), {}, {}, "deploy"});
    return f;
  }
};

std::string failure(ManagedFile f) {
  try {
    validate_managed_file(f);
    return "";
  } catch (const UserError& e) {
    return e.what();
  }
}

TEST(ValidateManagedFile, EachRuleInOrder) {
  Fixture fx;
  using Change = std::function<void(ManagedFile&)>;
  struct Case {
    bool terraform;
    Change change;
    std::string text;
  };
  const std::string label_text = "Give the file a label of 1\xE2\x80\x93" "80 characters.";
  const std::string wrapper_text =
      "Choose a wrapper key such as stage_secrets (not 'sops', not starting with _ or //).";
  const Case cases[] = {
      // 1 id, and it comes before every later rule
      {false, [](ManagedFile& f) { f.id = "a.b"; f.label = ""; }, "Invalid file ID."},
      {false, [](ManagedFile& f) { f.id = std::string(65, 'a'); }, "Invalid file ID."},
      {false, [](ManagedFile& f) { f.id = ""; }, "Invalid file ID."},
      // 2 label
      {false, [](ManagedFile& f) { f.label = " \t "; f.s3_uri = "x"; }, label_text},
      {false, [](ManagedFile& f) { f.label = std::string(81, 'x'); }, label_text},
      // 3 uri
      {false, [](ManagedFile& f) { f.s3_uri = "s3://bucket-one/"; f.s3_profile = ""; },
       "Choose an object key, not a bucket or folder."},
      // 4 .json
      {false, [](ManagedFile& f) { f.s3_uri = "s3://bucket-one/a.JSON"; }, "The encrypted file must be a .json object."},
      {false, [](ManagedFile& f) { f.s3_uri = "s3://bucket-one/a.json.gz"; }, "The encrypted file must be a .json object."},
      // 5 profile
      {false, [](ManagedFile& f) { f.s3_profile = "has space"; f.wrapper_key = "sops"; }, "Choose a valid AWS profile."},
      // 6 wrapper key
      {false, [](ManagedFile& f) { f.wrapper_key = "sops"; }, wrapper_text},
      {false, [](ManagedFile& f) { f.wrapper_key = "_secrets"; }, wrapper_text},
      {false, [](ManagedFile& f) { f.wrapper_key = "//x"; }, wrapper_text},
      {false, [](ManagedFile& f) { f.wrapper_key = std::string(129, 'w'); }, wrapper_text},
      // 7 kms map
      {false, [](ManagedFile& f) { f.kms_profile_map["12345678901"] = "p"; },
       "KMS profile mappings need a 12-digit account and a valid profile."},
      {false, [](ManagedFile& f) { f.kms_profile_map["12345678901a"] = "p"; },
       "KMS profile mappings need a 12-digit account and a valid profile."},
      {false, [](ManagedFile& f) { f.kms_profile_map["123456789012"] = "a b"; },
       "KMS profile mappings need a 12-digit account and a valid profile."},
      // 8 repository path
      {false, [](ManagedFile& f) { f.git_path = "repo/x.json"; }, "Use an absolute path."},
      {false, [](ManagedFile& f) { f.git_path = "/"; }, "Choose a file, not a directory."},
      {false, [](ManagedFile& f) { f.git_path = "/tmp/x.txt"; }, "The repository copy must be a .json file."},
      {false, [](ManagedFile& f) { f.git_path = "/no/such/folder/x.json"; }, "The file's directory does not exist."},
      {false, [&](ManagedFile& f) { f.git_path = (fx.dir / "folder.json").string(); },
       "The repository path exists but is not a regular file."},
      // 9 names
      {false, [](ManagedFile& f) { f.terraform_managed_names = {"ok", "bad name"}; },
       "Terraform-managed names must be valid secret names."},
      // 10 mode
      {false, [](ManagedFile& f) { f.deploy_mode = "Direct"; }, "Deploy mode must be direct or terraform."},
      // 11-13 direct
      {false, [](ManagedFile& f) { f.target.reset(); }, "Direct mode needs a target profile and region."},
      {false, [](ManagedFile& f) { f.target->profile = ""; }, "Choose a valid AWS profile."},
      {false, [](ManagedFile& f) { f.target->region = "eu-west-"; }, "Choose a valid target region."},
      {false, [](ManagedFile& f) { f.target->region = "EU-west-1"; }, "Choose a valid target region."},
      // 14-21 terraform
      {true, [](ManagedFile& f) { f.git_path = "   "; },
       "Terraform mode needs a linked repository file; Terraform's sops_file reads it from disk."},
      {true, [](ManagedFile& f) { f.terraform_targets.clear(); }, "Add at least one Terraform stack target."},
      {true, [](ManagedFile& f) { f.terraform_targets.push_back(f.terraform_targets[0]); },
       "Terraform target IDs must be unique."},
      {true, [](ManagedFile& f) { f.terraform_targets[0].id = "a.b"; }, "Terraform target IDs must be unique."},
      {true, [](ManagedFile& f) { f.terraform_targets[0].label = "  "; }, "Give each Terraform target a label."},
      {true, [](ManagedFile& f) { f.terraform_targets[0].working_dir = "/no/such/dir"; }, "Directory does not exist."},
      {true, [&](ManagedFile& f) { f.terraform_targets[0].working_dir = (fx.dir / "repo/../stack").string(); },
       "Paths may not contain '..'."},
      {true, [](ManagedFile& f) { f.terraform_targets[0].init_args = {"-target=x"}; },
       "Terraform argument \"-target=x\" is not allowed here."},
      {true, [](ManagedFile& f) { f.terraform_targets[0].plan_args = {"-upgrade"}; },
       "Terraform argument \"-upgrade\" is not allowed here."},
      {true, [](ManagedFile& f) { f.terraform_targets[0].aws_profile = ""; }, "Choose a valid AWS profile."},
      // targets are checked one after the other: the second target's label comes after the first's profile
      {true, [](ManagedFile& f) {
         f.terraform_targets.push_back(f.terraform_targets[0]);
         f.terraform_targets[1].id = "two";
         f.terraform_targets[1].label = "";
         f.terraform_targets[0].aws_profile = "bad profile";
       }, "Choose a valid AWS profile."},
  };
  for (const auto& c : cases) {
    ManagedFile f = c.terraform ? fx.terraform() : fx.direct();
    c.change(f);
    EXPECT_EQ(failure(f), c.text);
  }
}

TEST(ValidateManagedFile, AcceptsAndNormalises) {
  Fixture fx;
  ManagedFile f = fx.direct();
  f.label = "  App  ";
  f.s3_uri = "  s3://bucket-one/env/prod.json ";
  f.target->region = " eu-west-1 ";
  f.git_path = " ";
  f.wrapper_key = "Sops";
  f.id = std::string(64, 'a');
  f.terraform_targets.push_back(TerraformTarget{"bad id", "", "rel", {"-bogus"}, {}, ""});  // not looked at
  ASSERT_EQ(failure(f), "");
  validate_managed_file(f);
  EXPECT_EQ(f.label, "App");
  EXPECT_EQ(f.s3_uri, "s3://bucket-one/env/prod.json");
  EXPECT_EQ(f.target->region, "eu-west-1");
  EXPECT_FALSE(f.git_path.has_value());

  // 80 characters of two bytes each pass; the wrapper key may merely contain "sops".
  ManagedFile wide = fx.direct();
  wide.label.clear();
  for (int i = 0; i < 80; ++i) wide.label += "\xC3\xA9";
  wide.wrapper_key = "my_sops";
  EXPECT_EQ(failure(wide), "");

  ManagedFile t = fx.terraform();
  t.target = DirectTarget{"", "NOT A REGION"};  // not looked at in Terraform mode
  t.git_path = (fx.dir / "repo/./prod.json").string();
  t.terraform_targets[0].working_dir = " " + (fx.dir / "stack/.").string() + " ";
  validate_managed_file(t);
  EXPECT_EQ(t.git_path, fs::canonical(fx.dir / "repo").string() + "/prod.json");
  EXPECT_EQ(t.terraform_targets[0].working_dir, fs::canonical(fx.dir / "stack").string());
}

TEST(RepositoryPath, SymbolicLinkIsRefusedEvenToAFile) {
  Fixture fx;
  std::ofstream(fx.dir / "repo/real.json") << "{}";
  fs::create_symlink(fx.dir / "repo/real.json", fx.dir / "repo/link.json");
  EXPECT_THROW(validate_repository_path((fx.dir / "repo/link.json").string()), UserError);
  EXPECT_EQ(validate_repository_path((fx.dir / "repo/real.json").string()), fs::canonical(fx.dir / "repo/real.json"));
}

TEST(RepositoryCopy, ReadsOneMebibyteAndRefusesAByteMore) {
  Fixture fx;
  const auto path = fx.dir / "repo/big.json";
  std::ofstream(path, std::ios::binary) << std::string(kMaxEncryptedBytes, 'x');
  EXPECT_EQ(read_repository_copy(path.string()).bytes.size(), kMaxEncryptedBytes);
  std::ofstream(path, std::ios::binary | std::ios::app) << "y";
  try {
    read_repository_copy(path.string());
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "The encrypted file is larger than 1 MiB.");
  }
  try {
    read_repository_copy((fx.dir / "repo/missing.json").string());
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "File does not exist.");
  }
}

TEST(TerraformArgs, AllowListsAndFileArguments) {
  using K = TerraformArgsKind;
  struct Case {
    std::vector<std::string> args;
    K kind;
    std::string text;
  };
  auto refused = [](const std::string& a) { return "Terraform argument \"" + a + "\" is not allowed here."; };
  const Case cases[] = {
      {{}, K::Init, ""},
      {{"-reconfigure", "-backend-config=key=a.tfstate"}, K::Init, ""},
      {{"-target=aws_secretsmanager_secret.app", "-var=region=eu-west-1", "-parallelism=abc"}, K::Plan, ""},
      {{"-target=aws_secretsmanager_secret.app"}, K::Init, refused("-target=aws_secretsmanager_secret.app")},
      {{"-upgrade"}, K::Plan, refused("-upgrade")},
      {{"-lock=TRUE"}, K::Plan, refused("-lock=TRUE")},
      {{"-var"}, K::Plan, refused("-var")},
      {{"-var="}, K::Plan, refused("-var=")},
      {{"-backend-config="}, K::Init, refused("-backend-config=")},
      {{"-var-file=../prod.tfvars"}, K::Plan, "Terraform file arguments may not contain '..'."},
      {{"-var-file=env/../../x.tfvars"}, K::Plan, "Terraform file arguments may not contain '..'."},
      {{"-backend-config=key=a/../b"}, K::Init, "Terraform file arguments may not contain '..'."},
      {{"-var-file=prod..tfvars"}, K::Plan, ""},
      {{"-var=a\nb"}, K::Plan, "Terraform arguments may not contain control characters."},
      {{"-var=a\xC2\x85"}, K::Plan, "Terraform arguments may not contain control characters."},
      {{"-bogus", "-var=\t"}, K::Plan, refused("-bogus")},
      {{"-" + std::string(99, 'x')}, K::Plan, refused("-" + std::string(59, 'x') + "\xE2\x80\xA6")},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      validate_terraform_args(c.args, c.kind);
    } catch (const UserError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.text) << (c.args.empty() ? "" : c.args[0]);
  }
}

}  // namespace
}  // namespace calderix::secrets
