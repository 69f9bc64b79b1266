#include "runtime/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "runtime/text_file.h"

namespace runtime {

namespace {

// The temporary file of a replacement: the file's own name, this mark and six random characters.
constexpr std::string_view TEMP_MARK = ".dravix-";
constexpr std::size_t TEMP_RANDOM = 6;
// Symbolic links followed before the path counts as a loop (the kernel's own limit).
constexpr int MAX_LINKS = 40;

// The files whose stale temporaries this run has removed: each is cleaned once per run.
std::set<std::string> cleaned_targets;
// Kept copies of one file before keep_copy gives up finding a free name.
constexpr int MAX_COPIES = 1000;

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int status_of(int error) {
    if (error == ELOOP) return REPLACE_LINK_LOOP;
    if (error == EACCES || error == EPERM) return REPLACE_NO_ACCESS;
    return REPLACE_FAILED;
}

// The system's words for a cause in the capitals of the program's messages.
std::string upper_cased(std::string_view text) {
    std::string r(text);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return r;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A temporary file of this program for `file`: its name, the mark and six characters of the
// kind mkstemp chooses.
bool temporary_of(std::string_view name, std::string_view file) {
    if (name.size() != file.size() + TEMP_MARK.size() + TEMP_RANDOM) return false;
    if (name.substr(0, file.size()) != file) return false;
    if (name.substr(file.size(), TEMP_MARK.size()) != TEMP_MARK) return false;
    for (const char c : name.substr(file.size() + TEMP_MARK.size())) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

// Removes the temporary files of `target` that nobody is writing: a writer holds its temporary
// file's lock from its creation to its rename, so one whose lock is free was left by a run that
// was killed. Each file is cleaned once per run: later temporaries are this run's own, removed
// by the replacement itself.
void remove_stale_temporaries(const std::string& target) {
    if (!cleaned_targets.insert(target).second) return;
    const std::string dir = directory_of(target);
    const std::string file = target.substr(target.rfind('/') + 1);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        if (!temporary_of(e->d_name, file)) continue;
        const std::string path = dir + e->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

// A new temporary file beside `target`, locked; -1 when none can be made. A file removed by
// another program's cleaning between its creation and its lock is given up for a new one.
int new_temporary(const std::string& target, std::string& temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        temp = target + std::string(TEMP_MARK) + std::string(TEMP_RANDOM, 'X');
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        const int cause = errno;
        close(fd);
        errno = cause;
    }
    return -1;
}

// The permissions of the replacement: the old file's, or those of a file the user creates.
int checked_mode(const std::string& target, mode_t& mode) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return status_of(errno);
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
        return REPLACE_OK;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = 0;  // no system call failed: the name is not a plain file
        return REPLACE_FAILED;
    }
    // The permission bits count even for a user whom the system lets write anything.
    if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return REPLACE_READ_ONLY;
    if (st.st_nlink > 1) return REPLACE_HARD_LINKED;
    mode = st.st_mode & 07777;
    return REPLACE_OK;
}

// Whether the hold is on the file `target` is now.
bool holds(const FileLock& lock, const std::string& target) {
    struct stat held {};
    struct stat now {};
    return lock.fd >= 0 && fstat(lock.fd, &held) == 0 && stat(target.c_str(), &now) == 0 &&
           same_file(held, now);
}

}  // namespace

void reset_cleaned_targets() {
    cleaned_targets.clear();
}

int link_target(const std::string& path, std::string& target) {
    std::string p = path;
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return status_of(errno);
            target = p;  // a file still to be made (through a dangling link: its target)
            return REPLACE_OK;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            return REPLACE_OK;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
        const ssize_t n = readlink(p.c_str(), link.data(), link.size());
        if (n < 0) return status_of(errno);
        link.resize(static_cast<std::size_t>(n));
        p = !link.empty() && link.front() == '/' ? link : directory_of(p) + link;
    }
    return REPLACE_LINK_LOOP;
}

int replace_file(const std::string& path, std::string_view content, FileLock* lock) {
    std::string target;
    int status = link_target(path, target);
    if (status != REPLACE_OK) return status;
    mode_t mode = 0;
    status = checked_mode(target, mode);
    if (status != REPLACE_OK) return status;
    const bool handover = lock != nullptr && holds(*lock, target);
    remove_stale_temporaries(target);
    std::string temp;
    const int fd = new_temporary(target, temp);
    if (fd < 0) return REPLACE_FAILED;
    const bool written = fchmod(fd, mode) == 0 && write_all(fd, content) && fsync(fd) == 0;
    if (!written || std::rename(temp.c_str(), target.c_str()) != 0) {
        const int cause = errno;
        unlink(temp.c_str());
        close(fd);
        errno = cause;
        return REPLACE_FAILED;
    }
    // The new file keeps the hold that the old one had; otherwise its temporary lock ends here.
    if (handover) {
        close(lock->fd);
        lock->fd = fd;
    } else {
        close(fd);
    }
    return REPLACE_OK;
}

std::string explained(std::string_view text, int status, int error) {
    std::string reason;
    switch (status) {
        case REPLACE_READ_ONLY:
            reason = "THE FILE IS READ-ONLY";
            break;
        case REPLACE_HARD_LINKED:
            reason = "THE FILE HAS OTHER HARD LINKS, WHICH A REPLACEMENT WOULD SPLIT";
            break;
        case REPLACE_LINK_LOOP:
            reason = "ITS SYMBOLIC LINKS FORM A LOOP";
            break;
        case REPLACE_NO_ACCESS:
            reason = "ACCESS TO IT IS REFUSED";
            break;
        case LOCK_IN_USE:
            reason = "IT IS IN USE BY ANOTHER DRAVIX";
            break;
        case REPLACE_NOT_REGULAR:
            reason = "IT IS NOT A REGULAR FILE";
            break;
        default:
            if (error != 0) reason = upper_cased(std::strerror(error));
            break;
    }
    return reason.empty() ? std::string(text) : std::string(text) + ": " + reason;
}

int lock_file(const std::string& path, FileLock& lock) {
    std::string target;
    const int status = link_target(path, target);
    if (status != REPLACE_OK) return status;
    if (holds(lock, target)) return REPLACE_OK;
    // The file may be replaced between its opening and its lock: the lock must be on the file
    // that the name gives afterwards.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = -1;
        const int opened = open_regular(target, O_RDONLY, fd);
        if (opened == FILE_NOT_REGULAR) return REPLACE_NOT_REGULAR;
        if (opened != FILE_OPENED) return status_of(errno);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? LOCK_IN_USE : REPLACE_FAILED;
        }
        const FileLock taken{fd};
        if (holds(taken, target)) {
            release_lock(lock);
            lock.fd = fd;
            return REPLACE_OK;
        }
        close(fd);
    }
    return REPLACE_FAILED;
}

int keep_copy(const std::string& path, std::string_view suffix, std::string_view content,
              std::string& copy) {
    std::string target;
    if (link_target(path, target) != REPLACE_OK) return REPLACE_FAILED;
    for (int n = 1; n <= MAX_COPIES; ++n) {
        copy = target + std::string(suffix) + (n == 1 ? std::string() : std::to_string(n));
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return REPLACE_FAILED;
        }
        const bool written = write_all(fd, content) && fsync(fd) == 0;
        if (close(fd) == 0 && written) return REPLACE_OK;
        unlink(copy.c_str());
        return REPLACE_FAILED;
    }
    return REPLACE_FAILED;
}

void release_lock(FileLock& lock) {
    if (lock.fd >= 0) close(lock.fd);
    lock.fd = -1;
}

int append_whole(const std::string& path, std::string_view header, std::string_view record) {
    bool created = false;
    int fd = -1;
    if (open_regular(path, O_WRONLY | O_APPEND, fd) == FILE_MISSING) {
        created = open_regular(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, fd) == FILE_OPENED;
    }
    if (fd < 0) return APPEND_NO_OPEN;
    const off_t before = ::lseek(fd, 0, SEEK_END);
    std::string text;
    // An empty file (its creator killed before its first write) is as new as a missing one.
    if (before == 0) text.append(header);
    text.append(record);
    const bool written = before >= 0 && write_all(fd, text) && ::fdatasync(fd) == 0;
    if (!written) {
        if (created) {
            ::unlink(path.c_str());
        } else if (before >= 0 && ::ftruncate(fd, before) == 0) {
            static_cast<void>(::fdatasync(fd));
        }
    }
    ::close(fd);  // the record is on the disk (or cut off) whatever close says
    return written ? APPEND_DONE : APPEND_FAILED;
}

}  // namespace runtime
