#pragma once
// The output image file of a run. Every format (Targa, dump, raw, PNG) sits
// behind OutputFile; the driver picks one by the output-format letter from
// the table of output_formats.h and from then on the driver and the render
// loop use only these operations.
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/colour.h"
#include "imagefiles/output_formats.h"
#include "platform/library_path.h"
#include "platform/reporter.h"

namespace orv {

struct Image;

// Modes of OutputFile::open.
constexpr int OUTPUT_READ = 0;
constexpr int OUTPUT_WRITE = 1;
constexpr int OUTPUT_APPEND = 2;

// The output name "+O-" gives: the picture goes to standard output.
constexpr const char* STANDARD_OUTPUT_NAME = "-";
inline bool is_standard_output(const std::string& name) { return name == STANDARD_OUTPUT_NAME; }

// "Error opening output file NAME: REASON" for an open that failed with the
// system's error `error` (0 when the failure was not the system's).
std::string open_error_text(const std::string& name, int error);
// Whether the process's standard output is a terminal (no place for a picture).
bool standard_output_is_terminal();

// open result in OUTPUT_READ mode besides 1 and 0: the file holds something
// that is not a partial picture of the format (a text file named by
// mistake); it has not been changed and must not be written over.
constexpr int OPEN_NOT_PARTIAL = -1;

// read_line results.
constexpr int LINE_READ = 1;
constexpr int LINE_END = 0;       // clean end of file, before the first byte of a line
constexpr int LINE_DAMAGED = -1;  // the file ends inside a line

class OutputFile {
public:
    virtual ~OutputFile();

    // The format's file name when the user gives none, and its name in
    // messages: its row's (output_formats.h).
    virtual const char* default_name() const { return format ? format->default_name : "data"; }
    virtual const char* format_name() const { return format ? format->name : "output"; }
    // The largest width and height its files can record.
    virtual int max_side() const { return 1 << 30; }

    // Opens the file in a mode: OUTPUT_READ reads the header and replaces
    // width and height by the size recorded in the file, OUTPUT_WRITE creates
    // the file and writes the header, OUTPUT_APPEND opens for appending.
    // A non-zero buffer_size installs a stream buffer of that many bytes.
    // Returns 1 on success, 0 on failure (no message); any other mode
    // returns 1 and does nothing. OUTPUT_READ returns OPEN_NOT_PARTIAL for a
    // file that is there but is not a partial picture of the format; an
    // empty file counts as missing.
    virtual int open(const std::string& name, int& width, int& height, int buffer_size, int mode) = 0;

    // Appends one line of `width` colours (components clipped to 0..1).
    // A line that cannot be written ends the run (write_failed_end).
    virtual void write_line(const Colour* line, int line_number) = 0;

    // Reads the next line of `width` colours: LINE_READ with its number,
    // LINE_END at a clean end of file, LINE_DAMAGED inside a line.
    virtual int read_line(Colour* line, int& line_number) = 0;

    // Every file a run writes for the output name (the format's files and
    // any side or temporary file), and the ones of them that are locked
    // for the length of the run so that no other render writes them.
    virtual std::vector<std::string> written_files(const std::string& name) const { return {name}; }
    virtual std::vector<std::string> locked_files(const std::string& name) const { return written_files(name); }

    // Whether the files of NAME hold a whole picture of this format for a
    // render of rows first_row .. last_row - 1 of a width x height picture,
    // and nothing more (a frame of a sequence that "+C" keeps as it is),
    // and whether they hold anything at all. Both only look at the files.
    virtual bool holds_whole_picture(const std::string& /*name*/, int /*width*/, int /*height*/, int /*first_row*/,
                                     int /*last_row*/) const {
        return false;
    }
    virtual bool holds_anything(const std::string& name) const;

    // The format's whole-picture reader for image maps; formats without one
    // leave the image untouched.
    virtual void read_image(Image& image, const std::string& name);

    // Closes the stream(s) and frees the buffer(s); a second close does
    // nothing. The handle stays usable for another open. A close that
    // cannot get the last bytes into the file sets close_failed, which
    // close_outputs reports.
    virtual void close() = 0;

    // After a failed write, flush or close: the stream is closed, the
    // message (write_error_text) names the file, and the run ends
    // (RunFailure; a stop asked for meanwhile ends it as a stop).
    [[noreturn]] void write_failed_end();
    // "Error writing output file NAME: REASON\n" (for standard output "Error
    // writing the picture to standard output: REASON"), the reason the
    // system's words for `error` (a closed pipe, a full disk).
    std::string write_error_text(int error) const;

    // The run's reporter (the host's interrupt ends waits on a FIFO and a
    // large PNG; a stop left unfinished is said in its log) and the run's
    // user-stop check; both set by create_output_file's caller, may be unset.
    Reporter* reporter = nullptr;
    std::function<void()> poll_stop;
    // The format's row; set by create_output_file.
    const OutputFormat* format = nullptr;
    Host* stop_host() const { return reporter ? &reporter->reporting_host() : nullptr; }

    std::string file_name;  // the name of the last open, used to reopen after each line
    int mode = OUTPUT_READ;
    int width = 0;
    int height = 0;
    int buffer_size = 0;
    // The first line of the picture that is rendered (counted from 0); the
    // Targa header records it as its y origin.
    int first_row = 0;
    // The line after the last one rendered; -1 when not known (a PNG
    // written to standard output records the rows it is to hold up front).
    int last_row = -1;
    // Set by close when the bytes still buffered could not be written: the
    // picture in the file is not what was rendered. close_errno says why.
    bool close_failed = false;
    int close_errno = 0;
    void set_close_failed() {
        close_failed = true;
        close_errno = errno;
    }
    // Set by close when a stop left the file unfinished but continuable
    // (a large PNG whose rows stay in its side file): the run ends as a stop.
    bool stopped_unfinished = false;
};

// One file stream with an optional buffer of its own. Without a buffer,
// finish_line flushes after every line, so a run that is killed leaves a
// file that holds every finished line. The stream stays open for as long as
// its file is written (a FIFO's reader sees one stream to its end); a FIFO
// is written without blocking the run past a stop request.
class OutputStream {
public:
    // fopen mode; a non-zero buffer_size installs a fully buffered buffer.
    // False when the file cannot be opened or the buffer not allocated. A
    // FIFO waits for its reader until the host's interrupt (none: no stop).
    // STANDARD_OUTPUT_NAME written is the process's standard output (a
    // stream of its own; closing it leaves standard output open); it cannot
    // be read.
    bool open(const std::string& name, const char* fopen_mode, int buffer_size, Host* stop_host = nullptr);
    // The bytes into the stream; false when they did not all go.
    bool write(const void* bytes, size_t size);
    // Without a buffer of its own: flush. False when the flush fails.
    bool finish_line();
    // False when closing could not write what was still buffered.
    bool close();
    // Opens NAME for reading to continue it and reads up to header_size
    // bytes of its header. Returns the bytes read, 0 (stream closed) for a
    // missing or empty file or a directory; data_length is the file's size
    // after the header, or -1 when the size is unknown (not a regular file).
    size_t open_to_continue(const std::string& name, int buffer_size, unsigned char* header, size_t header_size,
                            long long& data_length);

    std::FILE* get() const { return stream_.get(); }
    bool is_open() const { return stream_ != nullptr; }

private:
    // Declared before the stream so that the stream is closed first.
    std::unique_ptr<char[]> buffer_;
    int buffer_size_ = 0;
    FilePtr stream_;
};

// An exclusive lock (flock) on one file for the length of a run: a second
// render that would write the same file is refused instead of mixing its
// rows into it. Only regular files are locked. Taking the lock creates a
// missing file, which is removed again when the lock goes while it is
// still empty (the run ended before writing it); a file that is there is
// not changed.
class FileLock {
public:
    enum class Result { locked, in_use, not_locked };
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;

    // in_use when another open file holds the lock; not_locked when the
    // file is no regular file or cannot be opened or locked (the open for
    // writing reports that later).
    Result take(const std::string& name);
    bool holds() const { return fd_ >= 0; }
    // Whether this lock is on the file NAME names now.
    bool is_on(const std::string& name) const;

private:
    int fd_ = -1;
    std::string name_;
    bool created_ = false;
};

// The size of the regular file NAME and its first `count` bytes (fewer
// when it is shorter); -1 when it is missing or no regular file.
long long regular_file_start(const std::string& name, unsigned char* bytes, size_t count);

// Whether two names name one file (device and inode); false when either
// does not exist. STANDARD_OUTPUT_NAME stands for what standard output is.
bool names_one_file(const std::string& a, const std::string& b);

// Colour component to file byte: floor(c × 255), kept within 0..255 (a
// component outside 0..1 or not a number never wraps around).
unsigned char colour_byte(double component);

// File byte back to a colour component: b × (1/255).
inline double byte_colour(unsigned char b) { return b * (1.0 / 255.0); }

// Format selection by the output-format letter, read from the table of
// output_formats.cpp: "t"/"T" Targa, "d"/"D" or the empty letter (0) dump,
// "r"/"R" raw, "p"/"P" PNG.
bool output_format_known(char format_letter);
// Whether the format can write its picture to standard output (one file,
// written front to back).
bool output_format_streams(char format_letter);
// Whether the format's file says at which row its picture starts (Targa's
// y origin, the PNG side file's header).
bool output_records_first_row(char format_letter);
// The letter a run uses: without any "+F"/"-F" word an output name ending
// as a row's chosen_by_ending (".png", in any case) chooses that format;
// otherwise the letter stands.
char output_format_for_name(char format_letter, bool format_word_given, const std::string& output_name);
// The handle for a known letter, reporting through the reporter; null for
// an unknown letter (no message) or when the handle cannot be allocated
// (said in the log). first_row is the first rendered row, which the Targa
// and PNG headers record and a raw file numbers its lines from (the row's
// takes_first_row).
std::unique_ptr<OutputFile> create_output_file(char format_letter, Reporter& reporter, int first_row = 0);

}  // namespace orv
