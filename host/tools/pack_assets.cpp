// Build-time tool: packs a web build folder into a C++ source file holding one
// Brotli-compressed entry per file, keyed by its address path ("/index.html").
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string mimeTypeOf(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html"},        {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},
        {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},         {".webp", "image/webp"},
        {".ico", "image/x-icon"},      {".woff", "font/woff"},
        {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
        {".otf", "font/otf"},          {".wasm", "application/wasm"},
        {".txt", "text/plain"},        {".xml", "application/xml"},
        {".pdf", "application/pdf"},   {".bcmap", "application/octet-stream"},
    };
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const auto found = types.find(ext);
    return found == types.end() ? "application/octet-stream" : found->second;
}

std::vector<unsigned char> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> compress(const std::vector<unsigned char>& raw) {
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    std::vector<unsigned char> out(std::max<std::size_t>(size, 16));
    size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               raw.size(), raw.data(), &size, out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string cString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string textOf(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The host's web engine (Chromium 102) spins forever when a second page load reuses a
// cached stylesheet that declares nested cascade layers, as the toolkit's does: a reload
// froze the window. A stylesheet written into the entry page is parsed afresh each time.
std::string inlineStylesheets(const std::string& html, const fs::path& root) {
    static const std::regex link(
        R"re(<link rel="stylesheet"(?: crossorigin)? href="(/assets/[^"]+\.css)">)re");
    std::string out;
    auto last = html.cbegin();
    for (std::sregex_iterator it(html.cbegin(), html.cend(), link), end; it != end; ++it) {
        const fs::path file = root / it->str(1).substr(1);
        const std::string css = fs::is_regular_file(file) ? textOf(readAll(file)) : std::string();
        // A stylesheet that could close the element early, or whose relative addresses
        // would resolve against the page instead of itself, stays a link.
        const bool inlinable = !css.empty() && css.find("</") == std::string::npos &&
                               css.find("url(") == std::string::npos;
        out.append(last, (*it)[0].first);
        out += inlinable ? "<style>" + css + "</style>" : it->str();
        last = (*it)[0].second;
    }
    out.append(last, html.cend());
    return out;
}

// The page runs with the user's rights through the bridge, so a host is only built around an
// entry page that states which scripts and addresses it may use. The scheme handler cannot
// send headers in this Qt version, so the policy travels in the page, ahead of every script.
bool carriesContentSecurityPolicy(const std::string& html) {
    static const std::regex policy(
        R"re(^\s*<!doctype html>\s*<html[^>]*>\s*<head>\s*<meta http-equiv="Content-Security-Policy" content="[^"]*script-src 'self'[;"])re",
        std::regex::icase);
    return std::regex_search(html, policy);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvel_pack_assets <dist folder> <output.cpp>\n";
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    std::ostringstream src;
    std::ostringstream table;
    src << "// Generated by korvel_pack_assets from " << root.string() << "\n"
        << "#include \"AssetTable.h\"\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto raw = readAll(files[i]);
        if (files[i] == root / "index.html" && !carriesContentSecurityPolicy(textOf(raw))) {
            std::cerr << files[i].string()
                      << ": the entry page must begin its head with a content security policy"
                         " whose script-src is 'self'\n";
            return 1;
        }
        if (files[i].extension() == ".html") {
            const std::string html = inlineStylesheets(textOf(raw), root);
            raw.assign(html.begin(), html.end());
        }
        const auto packed = compress(raw);
        src << "const unsigned char entry" << i << "[] = {";
        for (std::size_t b = 0; b < packed.size(); ++b) {
            src << (b % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(packed[b]) << ',';
        }
        src << "\n};\n";
        const std::string key = "/" + fs::relative(files[i], root).generic_string();
        table << "    {" << cString(key) << ", " << cString(mimeTypeOf(files[i])) << ", entry" << i
              << ", sizeof(entry" << i << "), " << raw.size() << "},\n";
    }
    src << "\nconst korvel::AssetEntry entries[] = {\n"
        << table.str() << "};\n\n} // namespace\n\n"
        << "namespace korvel {\n\nAssetTable embeddedAssets() {\n"
        << "    return AssetTable(std::span<const AssetEntry>(entries));\n}\n\n"
        << "} // namespace korvel\n";

    const fs::path out = argv[2];
    const fs::path tmp = out.string() + ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file << src.str();
        if (!file) {
            std::cerr << "cannot write " << tmp << "\n";
            return 1;
        }
    }
    fs::rename(tmp, out);
    std::cout << files.size() << " entries embedded\n";
    return 0;
}
