// The warehouse stand-in as a program, for end-to-end tests and the demo:
//   warehouse-stand-in --cert FILE --key FILE [--make-cert] [--port N] [--data FILE.sqlite]
//                      [--account NAME] [--user NAME] [--password TEXT] [--public-key FILE]
//                      [--oauth-token TEXT] [--stage-dir DIR] [--cortex-reply FILE]...
//                      [--stage-kind LOCAL_FS|S3|GCS|AZURE] [--gcs-presigned]
//                      [--stage-master-key BASE64] [--stage-dump DIR]
//                      [--session-validity SECONDS] [--master-validity SECONDS]
//                      [--keep-alive SECONDS]
// Prints the base URL on stdout, then serves until SIGINT or SIGTERM. A cloud stage kind starts
// the matching store stand-in in the same process (same certificate) with credentials of its own;
// --stage-dump makes it write every object it stores into DIR.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "stores/stores_stand_in.h"
#include "warehouse/test_keys.h"
#include "warehouse/warehouse_stand_in.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened throws std::runtime_error, which the
// argument loop turns into a message and the usage exit.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns `bytes` random bytes from /dev/urandom as lowercase hex, so the text is twice as long:
// random_text(8) gives 16 characters, making the S3 key id "AKIA" plus 16, 20 in all.
std::string random_text(int bytes) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::string raw(static_cast<size_t>(bytes), '\0');
  random.read(raw.data(), bytes);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    // High nibble first, then low: the byte 0xA7 becomes "a7".
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Starts the store stand-in of a cloud stage kind and points the warehouse's PUT answers at it.
std::unique_ptr<qsa::testing::StoreStandIn> start_store(
    const std::string& kind, bool presigned, const std::string& master_key,
    const std::string& dump_dir, const qsa::testing::WarehouseOptions& options,
    qsa::testing::WarehouseStandIn& warehouse) {
  // The kind and master key are set for every kind, LOCAL_FS included; only the cloud branches
  // below add a root, region, endpoint and credentials.
  qsa::testing::StageSettings stage;
  stage.kind = kind;
  stage.master_key = master_key;
  std::unique_ptr<qsa::testing::StoreStandIn> store;
  if (kind == "S3") {
    std::string key_id = "AKIA" + random_text(8);
    std::string secret = random_text(20);
    std::string token = random_text(32);
    auto s3 = std::make_unique<qsa::testing::S3StandIn>(options.cert_file, options.key_file,
                                                        "us-west-2", key_id, secret, token);
    s3->start();
    stage.root = "stage-bucket";
    stage.region = "us-west-2";
    stage.end_point = s3->host();
    stage.creds = {{"AWS_KEY_ID", key_id}, {"AWS_SECRET_KEY", secret}, {"AWS_TOKEN", token}};
    store = std::move(s3);
  } else if (kind == "GCS") {
    std::string token = random_text(32);
    auto gcs = std::make_unique<qsa::testing::GcsStandIn>(options.cert_file, options.key_file,
                                                          token, random_text(32));
    gcs->start();
    stage.root = "stage-bucket";
    stage.region = "us-central1";
    stage.end_point = gcs->base_url();
    // Either a presigning function or an access token is set, never both; the lambda holds a raw
    // pointer, so it works only while the returned unique_ptr keeps the store alive.
    if (presigned) {
      auto* raw = gcs.get();
      stage.presign = [raw](const std::string& path) { return raw->presign(path); };
    } else {
      stage.creds = {{"GCS_ACCESS_TOKEN", token}};
    }
    store = std::move(gcs);
  } else if (kind == "AZURE") {
    auto azure = std::make_unique<qsa::testing::AzureStandIn>(options.cert_file, options.key_file,
                                                              "stageaccount", "c2VjcmV0LWtleQ==");
    azure->start();
    stage.root = "stage-container";
    stage.region = "westeurope";
    stage.storage_account = azure->account();
    stage.end_point = azure->endpoint();
    stage.creds = {{"AZURE_SAS_TOKEN", azure->sas_token()}};
    store = std::move(azure);
  } else if (kind != "LOCAL_FS") {
    throw std::runtime_error("unknown stage kind " + kind);
  }
  // The dump directory applies only to a started store; with LOCAL_FS it is ignored.
  if (store && !dump_dir.empty()) store->set_dump_dir(dump_dir);
  warehouse.set_stage(stage);
  return store;
}

// Exit status 2 marks bad arguments, while main returns 1 for failures after parsing.
int usage() {
  std::cerr << "usage: warehouse-stand-in --cert FILE --key FILE [--make-cert] [--port N] "
               "[--data FILE] [--account NAME] [--user NAME] [--password TEXT] "
               "[--public-key FILE] [--oauth-token TEXT] [--stage-dir DIR] "
               "[--cortex-reply FILE]... [--stage-kind KIND] [--gcs-presigned] "
               "[--stage-master-key BASE64] [--stage-dump DIR] [--session-validity SECONDS] "
               "[--master-validity SECONDS] [--keep-alive SECONDS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qsa::testing::WarehouseOptions options;
  qsa::testing::WarehouseUser user;
  std::string oauth_token;
  std::vector<std::string> replies;
  bool make_cert = false;
  std::string stage_kind = "LOCAL_FS";
  std::string master_key;
  std::string dump_dir;
  bool gcs_presigned = false;
  int port = 0;
  // The value lambda consumes the next argument by advancing `i`, so an option and its value are
  // read as a pair; a missing value throws.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    // std::stoi's invalid_argument and out_of_range, read_file errors and missing values all land
    // in this catch and end in usage; an unknown option goes to usage without a message.
    try {
      if (arg == "--cert")
        options.cert_file = value();
      else if (arg == "--key")
        options.key_file = value();
      else if (arg == "--make-cert")
        make_cert = true;
      else if (arg == "--port")
        port = std::stoi(value());
      else if (arg == "--data")
        options.database_file = value();
      else if (arg == "--account")
        options.account = value();
      else if (arg == "--user")
        user.name = value();
      else if (arg == "--password")
        user.password = value();
      else if (arg == "--public-key")
        user.public_key = read_file(value());
      else if (arg == "--oauth-token")
        oauth_token = value();
      else if (arg == "--stage-dir")
        options.stage_dir = value();
      else if (arg == "--stage-kind")
        stage_kind = value();
      else if (arg == "--gcs-presigned")
        gcs_presigned = true;
      else if (arg == "--stage-master-key")
        master_key = value();
      else if (arg == "--stage-dump")
        dump_dir = value();
      else if (arg == "--cortex-reply")
        replies.push_back(read_file(value()));
      else if (arg == "--session-validity")
        options.session_validity = std::chrono::seconds(std::stoi(value()));
      else if (arg == "--master-validity")
        options.master_validity = std::chrono::seconds(std::stoi(value()));
      else if (arg == "--keep-alive")
        options.keep_alive = std::chrono::seconds(std::stoi(value()));
      else
        return usage();
    } catch (const std::exception& e) {
      std::cerr << "warehouse-stand-in: " << e.what() << "\n";
      return usage();
    }
  }
  // Both paths are required even with --make-cert, since that option writes the new certificate
  // and key to them.
  if (options.cert_file.empty() || options.key_file.empty()) return usage();

  // The signals are blocked before any server thread exists, so every thread inherits the mask and
  // the sigwait below on this thread receives SIGINT and SIGTERM instead of their default action.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    if (make_cert) qsa::testing::write_self_signed_certificate(options.cert_file, options.key_file);
    qsa::testing::WarehouseStandIn warehouse(options);
    // An OAuth token is registered only together with a user; without --user both it and the
    // password or key are dropped.
    if (!user.name.empty()) {
      if (!oauth_token.empty()) warehouse.add_oauth_token(oauth_token, user.name);
      warehouse.add_user(user);
    }
    // Each file becomes a 200 reply with the default JSON content type, queued in the order the
    // --cortex-reply options were given.
    for (const auto& reply : replies) warehouse.push_cortex_reply({200, reply});
    // The store is started before the warehouse serves, so the first PUT answer already points at
    // a running store.
    std::unique_ptr<qsa::testing::StoreStandIn> store =
        start_store(stage_kind, gcs_presigned, master_key, dump_dir, options, warehouse);
    warehouse.start(port);
    // std::endl flushes, so a parent process reading stdout gets the URL at once.
    std::cout << warehouse.base_url() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    warehouse.stop();
  } catch (const std::exception& e) {
    // Any failure after parsing (certificate, store start, server start) exits with status 1.
    std::cerr << "warehouse-stand-in: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
