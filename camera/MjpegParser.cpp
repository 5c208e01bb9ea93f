#include "camera/MjpegParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr size_t kMaxLine = 1024; // a boundary line or a chunk size line

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Splits "Name: value"; false for a line without a colon.
bool SplitHeader(const std::string& line, std::string& name, std::string& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    name = Lower(Trim(line.substr(0, colon)));
    value = Trim(line.substr(colon + 1));
    return true;
}

// The value of parameter name (lower case) in a header value like "type; a=1; b="x"".
std::string HeaderParameter(const std::string& value, const std::string& name)
{
    size_t at = value.find(';');
    while (at != std::string::npos) {
        const size_t next = value.find(';', at + 1);
        const std::string part =
            value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const size_t equals = part.find('=');
        if (equals != std::string::npos && Lower(Trim(part.substr(0, equals))) == name) {
            std::string result = Trim(part.substr(equals + 1));
            if (result.size() >= 2 && result.front() == '"' && result.back() == '"')
                result = result.substr(1, result.size() - 2);
            return result;
        }
        at = next;
    }
    return {};
}

bool ParseSize(const std::string& text, size_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + size_t(c - '0');
    }
    return true;
}

bool IsJpegType(const std::string& type)
{
    const std::string lower = Lower(type);
    return lower.empty() || lower.find("jpeg") != std::string::npos ||
           lower.find("jpg") != std::string::npos;
}

std::string Bytes(size_t n)
{
    if (n >= 1024 * 1024 && n % (1024 * 1024) == 0)
        return std::to_string(n / (1024 * 1024)) + " MB";
    if (n >= 1024 && n % 1024 == 0)
        return std::to_string(n / 1024) + " KB";
    return std::to_string(n) + " 字节";
}

} // namespace

TMjpegParser::TMjpegParser(TMjpegLimits limits) : FLimits(limits)
{
}

bool TMjpegParser::Fail(const std::string& error)
{
    FState = TState::Failed;
    FError = error;
    FBuffer.clear();
    FStart = 0;
    return false;
}

bool TMjpegParser::TakeFrame(std::string& jpeg)
{
    if (FFrames.empty())
        return false;
    jpeg = std::move(FFrames.front());
    FFrames.pop_front();
    return true;
}

size_t TMjpegParser::FindLineEnd(size_t from) const
{
    const void* at = std::memchr(FBuffer.data() + from, '\n', FBuffer.size() - from);
    return at ? size_t(static_cast<const char*>(at) - FBuffer.data()) : std::string::npos;
}

void TMjpegParser::Compact()
{
    if (FStart > 65536 && FStart * 2 > FBuffer.size()) {
        FBuffer.erase(0, FStart);
        // The search for a part's end goes on where it was, in the bytes kept.
        FScan = FScan > FStart ? FScan - FStart : 0;
        FStart = 0;
    }
}

bool TMjpegParser::WrongBoundary(size_t end)
{
    // Before the first delimiter a picture's start means the parts are delimited by another
    // boundary than the one the headers name.
    static const char kSoi[] = "\xFF\xD8\xFF";
    const size_t soi = FBuffer.find(kSoi, FStart, sizeof kSoi - 1);
    if (soi == std::string::npos || soi >= end)
        return false;
    // The last line before it that starts like a delimiter names the boundary used.
    std::string used;
    for (size_t line = FStart; line < soi;) {
        size_t next = FBuffer.find('\n', line);
        if (next == std::string::npos || next > soi)
            next = soi;
        if (FBuffer.compare(line, 2, "--") == 0)
            used = Trim(FBuffer.substr(line, std::min<size_t>(next - line, 80)));
        line = next + 1;
    }
    const std::string named = "\"" + FDelimiter + "\"";
    if (!used.empty())
        Fail("视频流的分隔符是 \"" + used + "\", 不是应答头所说的 " + named);
    else
        Fail("视频流里找不到应答头所说的分隔符 " + named + ", 却有 JPEG 图片");
    return true;
}

bool TMjpegParser::Feed(const char* data, size_t size)
{
    if (FState == TState::Failed)
        return false;
    if (FState == TState::Ended || size == 0)
        return true;
    if (FState == TState::Body)
        return FeedBody(data, size);

    // Status line and headers: kept until the empty line that ends them.
    const size_t before = FBuffer.size();
    FBuffer.append(data, size);
    static const char kHttp[] = "HTTP/";
    const size_t prefix = std::min(FBuffer.size(), sizeof kHttp - 1);
    if (FBuffer.compare(0, prefix, kHttp, prefix) != 0)
        return Fail("不是 HTTP 应答");
    size_t end = std::string::npos;
    for (size_t at = before > 2 ? before - 2 : 0; at < FBuffer.size(); ++at) {
        if (FBuffer[at] != '\n')
            continue;
        if (at + 1 < FBuffer.size() && FBuffer[at + 1] == '\n') {
            end = at + 2;
            break;
        }
        if (at + 2 < FBuffer.size() && FBuffer[at + 1] == '\r' && FBuffer[at + 2] == '\n') {
            end = at + 3;
            break;
        }
    }
    if (end == std::string::npos || end > FLimits.MaxHeaderBytes) {
        if (FBuffer.size() > FLimits.MaxHeaderBytes || end != std::string::npos)
            return Fail("HTTP 应答头超过 " + Bytes(FLimits.MaxHeaderBytes));
        FState = TState::Headers;
        return true;
    }
    std::string rest = FBuffer.substr(end);
    FBuffer.resize(end);
    if (!ParseResponseHeaders())
        return false;
    FBuffer.clear();
    FStart = 0;
    FState = TState::Body;
    return FeedBody(rest.data(), rest.size());
}

bool TMjpegParser::ParseResponseHeaders()
{
    std::string contentType, encoding;
    size_t at = 0;
    bool first = true;
    while (at < FBuffer.size()) {
        size_t end = FBuffer.find('\n', at);
        if (end == std::string::npos)
            end = FBuffer.size();
        std::string line = FBuffer.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            first = false;
            // HTTP/1.1 200 OK
            const size_t space = line.find(' ');
            size_t code = 0;
            if (space == std::string::npos || !ParseSize(line.substr(space + 1, 3), code) ||
                code < 100 || code > 999)
                return Fail("不是 HTTP 应答");
            FStatusCode = int(code);
            FStatusText = Trim(line.substr(space + 1));
            continue;
        }
        std::string name, value;
        if (!SplitHeader(line, name, value))
            continue;
        if (name == "content-type")
            contentType = value;
        else if (name == "transfer-encoding")
            encoding = Lower(value);
        else if (name == "location")
            FLocation = value.substr(0, 2048);
    }
    FContentType = contentType;
    if (FStatusCode == 301 || FStatusCode == 302 || FStatusCode == 303 || FStatusCode == 307 ||
        FStatusCode == 308) {
        if (FLocation.empty())
            return Fail("服务器应答 HTTP " + FStatusText + ", 却没有说转到哪个地址");
        return Fail("服务器应答 HTTP " + FStatusText + ", 视频流已转到 " + FLocation);
    }
    if (FStatusCode == 401)
        return Fail("服务器要求用户名和密码 (HTTP " + FStatusText +
                    "); 可写在地址里: http://用户名:密码@主机/...");
    if (FStatusCode != 200)
        return Fail("服务器应答 HTTP " + FStatusText);
    FChunked = encoding.find("chunked") != std::string::npos;
    const std::string type = Lower(contentType.substr(0, contentType.find(';')));
    const std::string shown = contentType.empty() ? std::string("(无)") : contentType;
    if (Trim(type).rfind("multipart/", 0) != 0) {
        if (IsJpegType(type) && !type.empty())
            return Fail("这个地址给出的是单张图片, 不是 MJPEG 视频流 (Content-Type: " + shown +
                        ")");
        return Fail("不是 MJPEG 视频流 (Content-Type: " + shown + ")");
    }
    std::string boundary = HeaderParameter(contentType, "boundary");
    // Some servers name the boundary with leading dashes and send it with two more, as they
    // should; others send it as named. The first delimiter tells which.
    FDashes = 0;
    while (boundary.size() > 0 && boundary[0] == '-') {
        boundary.erase(0, 1);
        ++FDashes;
    }
    if (boundary.empty() || boundary.size() > 200)
        return Fail("MJPEG 视频流没有分隔符 (Content-Type: " + shown + ")");
    FBoundary = boundary;
    FDelimiter = "--" + boundary;
    return true;
}

bool TMjpegParser::FeedBody(const char* data, size_t size)
{
    if (FChunked)
        return FeedChunked(data, size);
    FBuffer.append(data, size);
    return RunBody();
}

bool TMjpegParser::FeedChunked(const char* data, size_t size)
{
    size_t at = 0;
    while (at < size && FChunkState != TChunk::Done) {
        if (FChunkState == TChunk::Data) {
            const size_t n = std::min(FChunkLeft, size - at);
            FBuffer.append(data + at, n);
            at += n;
            FChunkLeft -= n;
            if (FChunkLeft == 0)
                FChunkState = TChunk::DataEnd;
            continue;
        }
        // A line: the chunk's size, the line end after its data, or a trailer line.
        const char c = data[at++];
        if (c != '\n') {
            if (FChunkLine.size() >= kMaxLine)
                return Fail("HTTP 分块格式错误");
            FChunkLine.push_back(c);
            continue;
        }
        std::string line = Trim(FChunkLine);
        FChunkLine.clear();
        if (FChunkState == TChunk::DataEnd) {
            if (!line.empty())
                return Fail("HTTP 分块格式错误");
            FChunkState = TChunk::Size;
        } else if (FChunkState == TChunk::Size) {
            line = line.substr(0, line.find(';'));
            size_t value = 0;
            if (line.empty() || line.size() > 15)
                return Fail("HTTP 分块格式错误");
            for (char h : line) {
                const int digit =
                    std::isdigit(static_cast<unsigned char>(h))
                        ? h - '0'
                        : (std::isxdigit(static_cast<unsigned char>(h))
                               ? std::tolower(static_cast<unsigned char>(h)) - 'a' + 10
                               : -1);
                if (digit < 0)
                    return Fail("HTTP 分块格式错误");
                value = value * 16 + size_t(digit);
            }
            FChunkLeft = value;
            FChunkState = value == 0 ? TChunk::Trailer : TChunk::Data;
        } else if (FChunkState == TChunk::Trailer && line.empty()) {
            FChunkState = TChunk::Done;
        }
    }
    return RunBody();
}

bool TMjpegParser::RunBody()
{
    for (;;) {
        const size_t available = FBuffer.size() - FStart;
        if (FBody == TBody::Preamble) {
            size_t at = FBuffer.find(FDelimiter, FStart);
            if (at != std::string::npos && FDashes > 0) {
                if (at >= FStart + FDashes &&
                    FBuffer.compare(at - FDashes, FDashes, std::string(FDashes, '-')) == 0) {
                    FDelimiter.insert(0, FDashes, '-');
                    FBoundary.insert(0, FDashes, '-');
                    at -= FDashes;
                }
                FDashes = 0;
            }
            if (!FSeenDelimiter && WrongBoundary(at == std::string::npos ? FBuffer.size() : at))
                return false;
            if (at == std::string::npos) {
                // Keep only what could be the start of a delimiter; before the first one, the
                // last line as well, to name another boundary.
                const size_t keep = std::min(available, FDelimiter.size() - 1 + FDashes +
                                                            (FSeenDelimiter ? 0 : kMaxLine));
                FSkipped += available - keep;
                FStart = FBuffer.size() - keep;
                if (FSkipped > FLimits.MaxFrameBytes)
                    return Fail("视频流里找不到分隔符 \"" + FDelimiter + "\"");
                break;
            }
            FSkipped += at - FStart;
            if (FSkipped > FLimits.MaxFrameBytes)
                return Fail("视频流里找不到分隔符 \"" + FDelimiter + "\"");
            FStart = at + FDelimiter.size();
            FSeenDelimiter = true;
            FBody = TBody::BoundaryLine;
            continue;
        }
        if (FBody == TBody::BoundaryLine) {
            // "--boundary--" ends the stream; "--boundary" must end its line otherwise.
            if (available >= 2 && FBuffer.compare(FStart, 2, "--") == 0) {
                FState = TState::Ended;
                FBuffer.clear();
                FStart = 0;
                return true;
            }
            const size_t end = FindLineEnd(FStart);
            if (end == std::string::npos) {
                if (available > kMaxLine)
                    return Fail("视频流的分隔行过长");
                break;
            }
            const std::string rest = Trim(FBuffer.substr(FStart, end - FStart));
            FStart = end + 1;
            if (!rest.empty()) { // a longer word that starts like the boundary: not one
                FBody = TBody::Preamble;
                continue;
            }
            FSkipped = 0;
            FHasLength = false;
            FPartLength = 0;
            FPartType.clear();
            FPartHeaderBytes = 0;
            FBody = TBody::PartHeaders;
            continue;
        }
        if (FBody == TBody::PartHeaders) {
            const size_t end = FindLineEnd(FStart);
            if (end == std::string::npos) {
                if (FPartHeaderBytes + available > FLimits.MaxPartHeaderBytes)
                    return Fail("视频流的分段头超过 " + Bytes(FLimits.MaxPartHeaderBytes));
                break;
            }
            FPartHeaderBytes += end + 1 - FStart;
            if (FPartHeaderBytes > FLimits.MaxPartHeaderBytes)
                return Fail("视频流的分段头超过 " + Bytes(FLimits.MaxPartHeaderBytes));
            std::string line = FBuffer.substr(FStart, end - FStart);
            FStart = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty()) {
                FBody = TBody::PartData;
                FScan = FStart;
                continue;
            }
            std::string name, value;
            if (!SplitHeader(line, name, value))
                continue;
            if (name == "content-type") {
                FPartType = value;
            } else if (name == "content-length") {
                size_t length = 0;
                if (!ParseSize(value, length))
                    return Fail("视频流的分段长度无效: " + value.substr(0, 40));
                if (length > FLimits.MaxFrameBytes)
                    return Fail("视频流的一帧超过 " + Bytes(FLimits.MaxFrameBytes));
                FHasLength = true;
                FPartLength = length;
            }
            continue;
        }
        // Part data: as long as its length says, or up to the next delimiter.
        if (FHasLength) {
            if (available < FPartLength)
                break;
            if (!FinishPart(FStart, FPartLength))
                return false;
            FStart += FPartLength;
            FBody = TBody::Preamble;
            continue;
        }
        const size_t at = FBuffer.find(FDelimiter, FScan);
        if (at == std::string::npos) {
            if (available > FLimits.MaxFrameBytes + FDelimiter.size() + 2)
                return Fail("视频流的一帧超过 " + Bytes(FLimits.MaxFrameBytes));
            FScan =
                std::max(FStart, FBuffer.size() - std::min(FBuffer.size(), FDelimiter.size() - 1));
            break;
        }
        size_t size = at - FStart;
        if (size > 0 && FBuffer[FStart + size - 1] == '\n')
            --size;
        if (size > 0 && FBuffer[FStart + size - 1] == '\r')
            --size;
        if (size > FLimits.MaxFrameBytes)
            return Fail("视频流的一帧超过 " + Bytes(FLimits.MaxFrameBytes));
        if (!FinishPart(FStart, size))
            return false;
        FStart = at;
        FBody = TBody::Preamble;
    }
    Compact();
    return true;
}

bool TMjpegParser::FinishPart(size_t start, size_t size)
{
    size_t skip = 0;
    while (skip < size && (FBuffer[start + skip] == '\r' || FBuffer[start + skip] == '\n'))
        ++skip;
    const bool jpeg = size - skip >= 2 &&
                      static_cast<unsigned char>(FBuffer[start + skip]) == 0xFF &&
                      static_cast<unsigned char>(FBuffer[start + skip + 1]) == 0xD8;
    if (!jpeg || !IsJpegType(FPartType)) {
        if (++FForeignParts <= FLimits.MaxForeignParts)
            return true;
        static const char kPng[] = "\x89PNG\r\n\x1A\n";
        const std::string type =
            " (Content-Type: " +
            (FPartType.empty() ? std::string("(无)") : FPartType.substr(0, 60)) + ")";
        if (size == skip)
            return Fail("视频流的分段是空的, 没有图片" + type);
        if (size - skip >= sizeof kPng - 1 &&
            FBuffer.compare(start + skip, sizeof kPng - 1, kPng, sizeof kPng - 1) == 0)
            return Fail("视频流里是 PNG 图片, 不是 JPEG" + type);
        return Fail("视频流里不是 JPEG 图片" + type);
    }
    FForeignParts = 0;
    FFrames.emplace_back(FBuffer, start + skip, size - skip);
    ++FFramesDone;
    while (FFrames.size() > std::max<size_t>(FLimits.MaxQueuedFrames, 1)) {
        FFrames.pop_front();
        ++FFramesDropped;
    }
    return true;
}
