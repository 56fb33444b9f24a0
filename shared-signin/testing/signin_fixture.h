// Fixture of the sign-in tests that run against a real Secret Service (see
// with-secret-service) and the loopback HTTPS server standing in for the platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "record.h"
#include "signin_context.h"
#include "temp_folder.h"
#include "test_https_server.h"

namespace ovrin::testing {

inline bool secret_service_mode_is(const char* mode) {
    const char* actual = std::getenv("OVRIN_SECRET_SERVICE_MODE");
    return actual != nullptr && std::string(actual) == mode;
}

class SigninFixture : public ::testing::Test {
protected:
    // Each suite names the provider state it needs first in its name.
    virtual const char* mode() const = 0;

    void SetUp() override {
        if (!secret_service_mode_is(mode())) GTEST_SKIP() << "needs with-secret-service --" << mode();
        ASSERT_TRUE(server.running());
        // Nothing of an earlier test stays in the private store.
        if (secret_service_mode_is("unlocked")) {
            ASSERT_TRUE(signin::delete_shared_record(signin::store_identity()).ok());
        }
    }

    signin::SigninContext context() {
        return signin::make_signin_context(dir, {server.base_url(), server.ca_file()});
    }

    // Scripts one reply: status and body, plus any of headDelayMs, bodyDelayMs, hangUp.
    void reply(const std::string& path, int status, const std::string& body = "{}",
               nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json entry = {{"status", status}, {"body", body}};
        entry.update(extra);
        script_[path] = entry;
        server.script(script_);
    }

    std::vector<std::string> request_paths() const {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) paths.push_back(request["path"]);
        return paths;
    }

    std::optional<signin::SharedRecord> stored_record() {
        auto read = signin::read_shared_record(signin::store_identity());
        EXPECT_TRUE(read.ok());
        return read.ok() ? *read : std::nullopt;
    }

    signin::SharedRecord store_record(const std::string& user_id, const std::string& refresh_token) {
        auto record = signin::new_shared_record(user_id, refresh_token).value();
        EXPECT_TRUE(signin::store_shared_record(signin::store_identity(), signin::shared_record_json(record)).ok());
        return record;
    }

    // Another app's entry, stored with the Secret Service's command-line tool: any bytes.
    void store_bytes_elsewhere(const std::string& bytes) {
        FILE* pipe = popen(("secret-tool store --label=other " + record_attributes()).c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), pipe), bytes.size());
        EXPECT_EQ(pclose(pipe), 0);
    }

    // The entry's secret as the command-line tool finds it; empty when there is none.
    std::string lookup_elsewhere() {
        FILE* pipe = popen(("secret-tool lookup " + record_attributes()).c_str(), "r");
        std::string text;
        if (pipe == nullptr) return text;
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
        return text;
    }

    // Locks the store's default collection from another thread once `after` has passed, so
    // that what an operation does next in the store fails while its earlier reads succeeded.
    // Locking cannot be undone without a prompt: a test that uses it comes last in its suite.
    std::thread lock_store_after(std::chrono::milliseconds after) {
        return std::thread([after] {
            std::this_thread::sleep_for(after);
            int status = std::system(
                "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                "--method org.freedesktop.Secret.Service.Lock "
                "\"[objectpath '/org/freedesktop/secrets/aliases/default']\" >/dev/null");
            EXPECT_EQ(status, 0);
        });
    }

    // Another process's take of the device lock, fresh for the whole test.
    void hold_lock_elsewhere() {
        std::filesystem::create_directories(dir);
        write_text(dir + "/device.lock", "1\n");
    }

    TempFolder temp;
    std::string dir = temp / "shared";
    TestHttpsServer server;

private:
    static std::string record_attributes() {
        return "service '" + signin::store_identity().service + "' username shared";
    }

    nlohmann::json script_ = nlohmann::json::object();
};

}  // namespace ovrin::testing
