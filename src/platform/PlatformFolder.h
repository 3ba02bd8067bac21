#pragma once
// Folders on the local disk, seen the way the engine names them: '\\' or '/' as
// separators, letter case ignored (ASCII folding), listings in byte order of the
// names. Every call takes an engine-form path and converts it here.
//
// Listings are cached per folder (keyed by device and inode, so relative paths and
// links share one entry) and re-read when the folder's change stamps move. A user that
// keeps its folder's listing (HeldListing) pays one stat of the folder per lookup, and
// a name is found through a hash of its lower-cased form, whatever the folder's size.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PlatformFolder {
public:
    // File: a plain file. A pipe, a device or a socket is only ever found as Any: the
    // game's data is read from plain files, and opening another kind may wait for ever.
    enum class Kind { Any, File, Folder };

    struct Entry {
        std::string name;  // as stored on disk
        std::string lower; // ASCII-lower-cased name
        bool isFolder = false;
        bool special = false; // neither a folder nor a plain file, links followed
        bool hidden = false; // names beginning with '.'
    };

    // A name looked up in listings: lower-cased (on the stack unless unusually long)
    // and hashed once, whichever listings it is then looked up in.
    class LookupName {
    public:
        explicit LookupName(std::string_view name);
        // The file-name part of an engine path: what follows its last '\\', or when it
        // has none its last '/'. Name() is that part, a view into `path`.
        struct FileNamePart {};
        LookupName(std::string_view path, FileNamePart);
        LookupName(const LookupName&) = delete;
        LookupName& operator=(const LookupName&) = delete;
        std::string_view Name() const { return mName; }
        std::string_view Lower() const { return mLower; }
        unsigned Hash() const { return mHash; }
        // Holds '*' or '?' (see HasWildcards), found in the same pass.
        bool HasWildcards() const { return mWild; }

    private:
        // Takes `name` as the looked-up name; with `splits`, true (and nothing taken
        // for certain) when it holds a separator.
        bool Take(std::string_view name, bool splits);

        char mShort[256];
        std::string mLong;
        std::string_view mName, mLower;
        unsigned mHash;
        bool mWild;
    };

    // An immutable snapshot of one folder's entries ("." and ".." left out),
    // sorted by name in unsigned byte order.
    class Listing {
    public:
        // Sorts the entries and indexes them by lower-cased name.
        explicit Listing(std::vector<Entry> entries);
        Listing(const Listing&) = delete;
        Listing& operator=(const Listing&) = delete;
        size_t Count() const { return mEntries.size(); }
        const Entry& At(size_t i) const { return mEntries[i]; }
        // The entry named `name` without regard to ASCII case, of the given kind; an
        // entry of the exact spelling wins, else the first in byte order. -1 when none.
        long Find(std::string_view name, Kind kind) const;
        long Find(const LookupName& name, Kind kind) const;
        // The same, also giving the entry's name as spelled on disk (valid as long as
        // the listing).
        long Find(const LookupName& name, Kind kind, std::string_view* spelling) const;
        // The same for a name as the game spells it (Windows-1252, or UTF-8): the entry
        // named by its bytes as given (as files were once named), else the one of its
        // UTF-8 form.
        long FindEngineName(std::string_view name, Kind kind, std::string_view* spelling = nullptr) const;
        // Starts fetching the index slot where a lookup of `name` begins, so that work
        // done before the lookup (the freshness check) hides the wait.
        void Prefetch(const LookupName& name) const;
        // The first index at or after `from` whose entry is of the kind and matches the
        // mask (see MaskMatch); -1 when none.
        long NextMatch(std::string_view mask, size_t from, Kind kind) const;
        // The same for a mask as the game spells names (see FindEngineName): a name on
        // disk in UTF-8 is matched as the game spells it too.
        long NextEngineMatch(std::string_view mask, size_t from, Kind kind) const;

    private:
        struct Head {
            unsigned hash; // of the lower-cased name
            unsigned key;  // 1 + the position in mKeys of its Key; 0: empty slot
        };
        // One distinct lower-cased name, followed in mKeys by its first entry's spelling
        // on disk (zeros after it up to a Key's size), which a lookup lowers as it
        // compares. A hit reads its slot and this record, which never straddles a cache
        // line when it fits in one; the entries only when several share the name.
        struct Key {
            unsigned index; // kSingle: the entry; else the position in mByLower of the first
            unsigned bits;  // the name's length << kLengthShift | kSingle | kFolder
            static constexpr unsigned kSingle = 1; // no other entry has this lower-cased name
            static constexpr unsigned kFolder = 2; // the entry is a folder
            static constexpr unsigned kSpecial = 4; // the entry is neither a folder nor a plain file
            static constexpr unsigned kLengthShift = 3;
        };
        std::vector<Entry> mEntries;
        std::vector<unsigned> mByLower; // entry indices ordered by (lower, name)
        std::vector<Head> mHeads;       // open addressing over the distinct lower-cased names
        std::vector<Key> mKeys;         // the Keys with their spellings, each padded to a Key's size
    };
    using ListingRef = std::shared_ptr<const Listing>;

    // The folder's change stamps when its listing was read, and when that was.
    struct Stamp {
        unsigned long long device = 0, inode = 0;
        long long modifiedNs = 0, changedNs = 0, takenNs = 0;
    };

    // One folder's listing kept by its user. It is used again while a stat of the folder
    // shows the stamps it was read under, by the rule the shared cache follows (stamps
    // settled when it was read), so no change of the folder is missed; otherwise it is
    // taken anew from the shared cache.
    //
    // It also keeps the folder itself open (a path-only descriptor) while that is the
    // folder its stamps are of, so that a file in it can be opened relative to the
    // folder once Get has checked the path still leads there, without the system
    // walking the whole path again. Descriptors kept so are few (a share of the
    // process's limit); past that, none is kept and opens take the full path.
    class HeldListing {
    public:
        HeldListing() = default;
        ~HeldListing() { DropFolder(); }
        HeldListing(const HeldListing&) = delete;
        HeldListing& operator=(const HeldListing&) = delete;

        // Null (last error set) when the folder is not a readable folder. The listing
        // stays valid until the next call. With `recent`, a listing checked or read
        // while FileChangeCount stood where it stands now is taken as it is, without
        // a stat of the folder: a change another program made since may be seen only
        // once the count moves (the next frame).
        const Listing* Get(std::string_view enginePath, bool recent = false);
        // The folder the listing the last Get returned was read from, as a descriptor
        // for opening files relative to it; that Get's stat found the path leading to
        // it. -1 when none is kept (the last Get failed, or the folder was reached
        // through another spelling, or too many are kept).
        int Folder() const { return mFolderFd; }
        // The listing the last Get returned, shared: a user may keep it to know a later
        // Get's listing for another (the folder changed).
        const ListingRef& Shared() const { return mListing; }

    private:
        // Keeps the folder the stamps are of open, unless it already is.
        void HoldFolder();
        void DropFolder();

        std::string mEnginePath;
        std::string mNative;
        ListingRef mListing;
        Stamp mStamp;
        uint64_t mCheckedAt = 0; // FileChangeCount when mListing was last checked or read
        int mFolderFd = -1;
        unsigned long long mFolderDevice = 0, mFolderInode = 0; // of mFolderFd
    };

    // Separators to '/', nothing else.
    static std::string ToNative(std::string_view enginePath);
    // The native path with every existing component matched case-insensitively; the
    // components from the first one that matches nothing on are kept as given.
    static std::string Resolve(std::string_view enginePath);

    // The folder's listing; null (last error set) when it is not a readable folder.
    // `stamp`, when given, receives the stamps the listing was read under.
    static ListingRef List(std::string_view enginePath, Stamp* stamp = nullptr);

    // Case-insensitive match: '*' any run of characters, '?' any one character; a mask
    // ending in ".*" also matches names without that dot ("*.*" matches every name).
    static bool MaskMatch(std::string_view mask, std::string_view name);
    static bool HasWildcards(std::string_view name);

    // Makes the folder the process's working folder.
    static bool Enter(std::string_view path);
    // Bits: 1 writable (a write permission bit is set and the process may write),
    // 2 readable. 0 when the file is missing.
    static int GetAccess(std::string_view path);
    // Sets the owner's write bit, or clears every write bit; a file that is a symbolic
    // link is left as it is (MayChange, a file of the game's).
    static bool SetWritable(std::string_view path, bool writable);
    // Copies the file's bytes and permission bits, replacing the destination in one
    // step (a unique temporary beside it, then a rename); a file is never copied onto
    // itself, and a destination that is a symbolic link is refused (MayChange, a file
    // of the game's).
    static bool Copy(std::string_view from, std::string_view to);
    // The same, except that a destination that exists (in any letter case) is
    // left as it is and the copy fails.
    static bool CopyNew(std::string_view from, std::string_view to);
    // Creates the one folder `path` names (its parent must exist); false when it
    // cannot be made or already exists.
    static bool CreateFolder(std::string_view path);
    // A file that is a symbolic link is left as it is (MayChange, a file of the game's).
    static bool Delete(std::string_view path);
    // Puts the file `from` in the place of `to` in one step (an existing file `to`, of
    // any letter case, is replaced).
    static bool Rename(std::string_view from, std::string_view to);
    static bool IsFolder(std::string_view path);
    // Which folder a path leads to, links followed: equal identities are one folder.
    struct Identity {
        unsigned long long device = 0, inode = 0;
        bool operator==(const Identity&) const = default;
    };
    static bool GetIdentity(std::string_view path, Identity& out);
    // The state of the file `path` leads to (links followed): a file written in place,
    // replaced or renamed over has another (its change time moves on any write).
    struct FileState {
        unsigned long long device = 0, inode = 0, size = 0;
        long long modifiedNs = 0, changedNs = 0;
    };
    static bool GetFileState(std::string_view path, FileState& out);
    // The absolute native path the existing file or folder `path` is, every link in it
    // followed; empty (last error set) when there is none.
    static std::string RealPath(std::string_view path);
    // Whether the native absolute path `path` is `folder` itself or lies below it.
    static bool IsWithin(std::string_view path, std::string_view folder);
    static bool IsFile(std::string_view path);

    // The one rule for a file that is a symbolic link, whatever changes it (a write, a
    // copy onto it, a delete, its write permission). A file of the game's data is left as it is, the link and
    // what it leads to: a script's copy or delete, or a resource it saves, must not
    // reach wherever a link in the game's folders leads. A file that is the player's
    // own (a save, the user's preferences) is changed where the link leads: the player
    // keeps it there.
    enum class Owner { Game, Player };
    // Whether `path` may be changed. For the player's file that is a link, `leadsTo`
    // gets the native path of the file its links lead to (which need not exist yet);
    // otherwise it is emptied. False (last error ELOOP) for the game's file that is a
    // link, and for links that lead round in a circle or through too many others.
    static bool MayChange(std::string_view path, Owner owner, std::string* leadsTo = nullptr);
};
