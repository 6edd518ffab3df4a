/*
 * Checks the pages built into the program: looking one up by request path, the order and
 * readability of the whole table, and the content types and security policy sent along.
 */
#include "shell/page_assets.hpp"

#include <gtest/gtest.h>

#include "shell/embedded_assets.hpp"

namespace calderix {
namespace {

TEST(PageAssets, ServesTheStartPageDecompressedWithItsType) {
  auto page = serve_page_asset("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("id=\"root\""), std::string::npos);
  // The query is dropped before the lookup, so this finds the same entry as "/".
  auto same = serve_page_asset("/index.html?x=1");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->body, page->body);
  EXPECT_FALSE(serve_page_asset("/missing.js"));
  EXPECT_FALSE(serve_page_asset("index.html")) << "keys start with a slash";
}

TEST(PageAssets, TableIsSortedAndEveryEntryDecompresses) {
  auto assets = shell::embedded_assets();
  ASSERT_FALSE(assets.empty());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    // Strictly less, so a key that appears twice fails as well as one out of order.
    if (i) {
      EXPECT_LT(assets[i - 1].key, assets[i].key);
    }
    EXPECT_TRUE(serve_page_asset(assets[i].key)) << assets[i].key;
  }
}

TEST(PageAssets, ContentTypesAndPolicy) {
  EXPECT_EQ(content_type_for("/assets/index-abc.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/fonts/mono.woff2"), "font/woff2");
  // The dot belongs to a folder name, so it does not count as an extension and the general type is
  // used.
  EXPECT_EQ(content_type_for("/a.b/noext"), "application/octet-stream");
  const std::string csp = content_security_policy("ws://127.0.0.1:5000");
  EXPECT_TRUE(csp.starts_with("default-src 'self'; script-src 'self'"));
  EXPECT_NE(csp.find("connect-src ipc: http://ipc.localhost ws://127.0.0.1:5000; object-src 'none'"), std::string::npos);
  EXPECT_TRUE(csp.ends_with("form-action 'none'; frame-ancestors 'none'"));
  for (auto hash : shell::script_hashes()) EXPECT_NE(csp.find(hash), std::string::npos);
}

}  // namespace
}  // namespace calderix
