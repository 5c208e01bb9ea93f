// Parser of an MJPEG stream as HTTP serves it: the response's status line and headers, then a
// multipart/x-mixed-replace body (plain or chunked) whose parts are JPEG pictures. Fed the bytes
// as they arrive, in pieces of any size; holds a bounded amount of them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

struct TMjpegLimits {
    size_t MaxHeaderBytes = 16 * 1024;      // status line and headers of the response
    size_t MaxPartHeaderBytes = 4 * 1024;   // headers of one part
    size_t MaxFrameBytes = 8 * 1024 * 1024; // one JPEG picture
    size_t MaxQueuedFrames = 4;             // complete pictures not yet taken; older ones dropped
    int MaxForeignParts = 8;                // parts in a row that are not JPEG before giving up
};

class TMjpegParser {
public:
    enum class TState { Status, Headers, Body, Ended, Failed };

    explicit TMjpegParser(TMjpegLimits limits = {});

    // Takes the next bytes of the stream; false once the stream has failed (see Error).
    bool Feed(const char* data, size_t size);
    // The oldest complete picture not yet taken.
    bool TakeFrame(std::string& jpeg);

    TState State() const { return FState; }
    bool Failed() const { return FState == TState::Failed; }
    // What is wrong with the stream, in English, for a message.
    const std::string& Error() const { return FError; }
    // From the response's headers (0 and empty until they are read).
    int StatusCode() const { return FStatusCode; }
    const std::string& ContentType() const { return FContentType; }
    const std::string& Boundary() const { return FBoundary; }
    // A redirect's Location (the stream then fails with a text that names it).
    const std::string& Location() const { return FLocation; }
    bool Redirected() const
    {
        return !FLocation.empty() && FStatusCode >= 300 && FStatusCode < 400;
    }
    size_t FramesDone() const { return FFramesDone; }
    size_t FramesDropped() const { return FFramesDropped; } // not taken before newer ones came
    size_t BufferedBytes() const { return FBuffer.size() - FStart + FChunkLine.size(); }

private:
    enum class TBody { Preamble, BoundaryLine, PartHeaders, PartData };
    enum class TChunk { Size, Data, DataEnd, Trailer, Done };

    bool Fail(const std::string& error);
    bool ParseResponseHeaders();
    bool FeedBody(const char* data, size_t size);
    bool FeedChunked(const char* data, size_t size);
    bool RunBody();
    bool ParsePartHeaders(size_t end);
    bool FinishPart(size_t start, size_t size);
    // Fails the stream (and returns true) when the bytes from FStart to end show parts under
    // another boundary.
    bool WrongBoundary(size_t end);
    // Position of "\n" at or after from in the buffer, or npos.
    size_t FindLineEnd(size_t from) const;
    void Compact();

    TMjpegLimits FLimits;
    TState FState = TState::Status;
    std::string FError;
    std::string FBuffer; // bytes not yet used, from FStart
    size_t FStart = 0;
    int FStatusCode = 0;
    std::string FStatusText;
    std::string FContentType;
    std::string FLocation;
    std::string FBoundary;  // as the body uses it
    std::string FDelimiter; // "--" + boundary
    size_t FDashes = 0;     // leading dashes of the named boundary, until the body shows its use
    bool FSeenDelimiter = false;
    bool FChunked = false;
    TChunk FChunkState = TChunk::Size;
    size_t FChunkLeft = 0;
    std::string FChunkLine;
    TBody FBody = TBody::Preamble;
    bool FHasLength = false;
    size_t FPartLength = 0;
    size_t FPartHeaderBytes = 0;
    std::string FPartType;
    size_t FSkipped = 0; // bytes passed over since the last delimiter
    size_t FScan = 0;    // where the search for the delimiter after a part goes on
    int FForeignParts = 0;
    size_t FFramesDone = 0;
    size_t FFramesDropped = 0;
    std::deque<std::string> FFrames;
};
