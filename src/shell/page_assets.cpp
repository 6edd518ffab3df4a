/*
 * Turns a request path into a decompressed embedded asset with its content type, and builds the
 * policy text for the pages. A path that has no asset and an asset that does not decompress both
 * give none.
 */
#include "shell/page_assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

#include "shell/embedded_assets.hpp"

namespace calderix {

namespace {

// Decodes through a fixed 64 KiB buffer, going round again while the decoder still has output to
// hand over.
std::optional<std::string> brotli_decompress(std::string_view in) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  size_t avail_in = in.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(in.data());
  std::array<uint8_t, 65536> buf;
  BrotliDecoderResult result;
  do {
    size_t avail_out = buf.size();
    uint8_t* next_out = buf.data();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out is the room left unused, so the difference is what this round wrote.
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Input that is cut short stops the loop asking for more input, which counts as failure, and the
  // partial output is dropped.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  const auto dot = path.rfind('.');
  // The dot must be in the last segment: in "/v1.2/readme" a slash follows it, so there is no
  // extension. The match is case-sensitive.
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    const auto ext = path.substr(dot);
    for (const auto& [e, type] : types)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<PageResponse> serve_page_asset(std::string_view path) {
  const auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  // Runs after the cut, so "/?x=1" also becomes "/index.html", and the content type is then taken
  // from that name.
  if (path.empty() || path == "/") path = "/index.html";
  auto compressed = shell::find_asset(path);
  if (!compressed) return std::nullopt;
  auto body = brotli_decompress(*compressed);
  if (!body) return std::nullopt;
  return PageResponse{std::string(content_type_for(path)), std::move(*body)};
}

std::string content_security_policy(std::string_view connect) {
  std::string script_src = "'self'";
  for (auto hash : shell::script_hashes()) {
    script_src += ' ';
    // Added as it stands, so each entry must already carry the quotes a policy needs around a
    // hash.
    script_src += hash;
  }
  std::string connect_src = "ipc: http://ipc.localhost";
  if (!connect.empty()) {
    connect_src += ' ';
    // Goes in unchecked as space-separated sources; a semicolon in it would end the directive.
    connect_src += connect;
  }
  return "default-src 'self'; script-src " + script_src +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; "
         "font-src 'self' data:; frame-src blob:; worker-src 'self' blob:; connect-src " +
         connect_src + "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace calderix
