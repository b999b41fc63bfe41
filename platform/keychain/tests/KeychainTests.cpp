/*
 * Drives Keychain through its public calls, then checks the answers and the two files behind them.
 * The fixture points the device root at a temporary folder and entitles the process to the default
 * access group alone. Both settings are static, so a test may change the groups and leave it to
 * the destructor to set them back. Nearly every call makes a new Keychain, so no test leans on
 * state held in an instance, and the same helpers work in threads and in forked children.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/tests/ValuePrinter.h"
#include "platform/keychain/Keychain.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

using orvo::Array;
using orvo::Data;
using orvo::Dictionary;
using orvo::Keychain;
using orvo::Value;

// Value data has to be bytes; plain text under that key is refused, as StatusCodes shows.
Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

Dictionary password(std::string service, std::string account) {
    return {{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
            {orvo::kKeychainService, std::move(service)},
            {orvo::kKeychainAccount, std::move(account)}};
}

// Entries of `more` win: {label: "a"} with {label: "b"} gives {label: "b"}. The first dictionary
// is taken by value, so the caller's own stays as it was and one base query can serve many cases.
Dictionary with(Dictionary dictionary, const Dictionary& more) {
    for (const auto& [key, value] : more) {
        dictionary.insert_or_assign(key, value);
    }
    return dictionary;
}

Dictionary storedPassword(std::string service, std::string account, std::string_view secret) {
    return with(password(std::move(service), std::move(account)),
                {{orvo::kKeychainValueData, bytes(secret)}});
}

// Runs the function in a child process and answers whether it exited with status 0.
bool inChildProcess(const std::function<bool()>& work) {
    // The child leaves through _exit, so the fixture's destructor and the exit handlers it
    // inherited do not run a second time there.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    // A fork that failed, a child ended by a signal and a status other than 0 all count as false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100600 becomes 0600. When stat() fails the status is still zeroed, so the answer is 0.
    return status.st_mode & 07777;
}

class KeychainTest : public ::testing::Test {
protected:
    KeychainTest() {
        // These keychains keep their key in the file; the Secret Service has its own tests, and
        // a desktop's keyring is no place for the keys of temporary test keychains.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Has to come before any keychain call, since the paths of the database and the key are
        // resolved under this root.
        orvo::DeviceRoot::setForTesting(root_.path().string());
        Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
    }
    // Without this the next test in the process would start with the groups and root of this one.
    // The body runs before root_ is destroyed, so the root is reset while the folder's object
    // still exists.
    ~KeychainTest() override {
        Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup});
        orvo::DeviceRoot::setForTesting("");
    }

    static std::filesystem::path databasePath() {
        return orvo::DeviceRoot::path("/var/Keychains/keychain.db");
    }
    static std::filesystem::path keyPath() {
        return orvo::DeviceRoot::path("/var/Keychains/keychain.key");
    }

    // Gives the bare bytes of one match, since the query has no limit and asks for data alone. The
    // status is not looked at: a failed search shows up as a value that differs from the expected
    // bytes.
    static Value dataOf(const Dictionary& query) {
        Value result;
        Keychain().search(with(query, {{orvo::kKeychainReturnData, true}}), &result);
        return result;
    }

    orvo::testing::TemporaryFolder root_;
};

TEST_F(KeychainTest, StatusCodes) {
    // These three items are what the cases below collide with or look for. They are added while
    // only the default group is entitled, so that is where they live.
    ASSERT_EQ(Keychain().add(storedPassword("portal", "alpha", "a")), orvo::kKeychainSuccess);
    ASSERT_EQ(Keychain().add(storedPassword("portal", "beta", "b")), orvo::kKeychainSuccess);
    ASSERT_EQ(Keychain().add({{orvo::kKeychainClass, orvo::kKeychainClassCertificate},
                              {orvo::kKeychainLabel, "server"},
                              {orvo::kKeychainValueData, bytes("der")}}),
              orvo::kKeychainSuccess);
    // "shared" becomes a second entitled group behind the default one, which stays first and so
    // still receives items that name no group. "elsewhere" is left out on purpose for the
    // no-access cases.
    Keychain::setEntitledAccessGroups({orvo::kKeychainDefaultAccessGroup, "shared"});

    const Dictionary foreign = {{orvo::kKeychainAccessGroup, "elsewhere"}};
    struct Case {
        const char* name;
        std::function<orvo::KeychainStatus(const Keychain&)> operation;
        orvo::KeychainStatus expected;
    };
    // The cases run in order on one keychain, and an item added by a successful case stays for the
    // later ones. After "alpha" is added to "shared", a query for that account without a group
    // covers two items.
    const std::vector<Case> cases = {
        {"add a new item", [](auto& k) { return k.add(storedPassword("portal", "gamma", "g")); },
         orvo::kKeychainSuccess},
        {"add twice", [](auto& k) { return k.add(storedPassword("portal", "alpha", "x")); },
         orvo::kKeychainDuplicate},
        {"add again under another label",
         [](auto& k) {
             // Only the label differs from the stored item. A label does not tell two passwords
             // apart, while the service, account and access group do.
             return k.add(with(password("portal", "alpha"), {{orvo::kKeychainLabel, "other"}}));
         },
         orvo::kKeychainDuplicate},
        {"add the same account in another group",
         [](auto& k) {
             // The same service and account may exist once in each group, so this one succeeds
             // where the two cases above were duplicates.
             return k.add(
                 with(password("portal", "alpha"), {{orvo::kKeychainAccessGroup, "shared"}}));
         },
         orvo::kKeychainSuccess},
        {"add the same certificate bytes",
         [](auto& k) {
             // The stored certificate has a label and this one has none; the equal value bytes
             // alone make it a duplicate. The bytes "der" also show that value data, unlike a
             // reference, need not parse as a certificate.
             return k.add({{orvo::kKeychainClass, orvo::kKeychainClassCertificate},
                           {orvo::kKeychainValueData, bytes("der")}});
         },
         orvo::kKeychainDuplicate},
        {"add without a class",
         [](auto& k) {
             return k.add({{orvo::kKeychainAccount, "x"}});
         },
         orvo::kKeychainBadParameter},
        {"add with an unknown class",
         [](auto& k) {
             return k.add({{orvo::kKeychainClass, "key"}});
         },
         orvo::kKeychainBadParameter},
        {"add with text for the value data",
         [](auto& k) {
             return k.add(with(password("portal", "delta"), {{orvo::kKeychainValueData, "text"}}));
         },
         orvo::kKeychainBadParameter},
        {"add with a search option",
         [](auto& k) {
             // Return and limit keys belong to queries. In an item to add they are refused rather
             // than ignored or stored.
             return k.add(with(password("portal", "delta"), {{orvo::kKeychainReturnData, true}}));
         },
         orvo::kKeychainBadParameter},
        {"search a missing item", [](auto& k) { return k.search(password("portal", "nobody")); },
         orvo::kKeychainItemNotFound},
        {"search with a limit of zero",
         [](auto& k) {
             // The item exists, so the refusal comes from the limit and not from an empty result.
             return k.search(with(password("portal", "alpha"), {{orvo::kKeychainMatchLimit, 0}}));
         },
         orvo::kKeychainBadParameter},
        {"update a missing item",
         [](auto& k) {
             // An update never creates an item, even when the query names a service and an account
             // in full.
             return k.update(password("portal", "nobody"),
                             {{orvo::kKeychainValueData, bytes("n")}});
         },
         orvo::kKeychainItemNotFound},
        {"update the class",
         [](auto& k) {
             return k.update(password("portal", "alpha"),
                             {{orvo::kKeychainClass, orvo::kKeychainClassCertificate}});
         },
         orvo::kKeychainBadParameter},
        {"update one item into another",
         [](auto& k) {
             // The change would leave two items with the same service, account and group. It is
             // refused as a whole, and "beta" is looked up again at the end of the test.
             return k.update(password("portal", "beta"), {{orvo::kKeychainAccount, "alpha"}});
         },
         orvo::kKeychainDuplicate},
        {"delete a missing item", [](auto& k) { return k.remove(password("portal", "nobody")); },
         orvo::kKeychainItemNotFound},
        {"add to a group without entitlement",
         [&](auto& k) { return k.add(with(password("portal", "x"), foreign)); },
         orvo::kKeychainNoAccess},
        {"search a group without entitlement",
         [&](auto& k) { return k.search(with(password("portal", "alpha"), foreign)); },
         orvo::kKeychainNoAccess},
        {"move an item to a group without entitlement",
         [&](auto& k) { return k.update(password("portal", "alpha"), foreign); },
         orvo::kKeychainNoAccess},
        {"delete in a group without entitlement",
         [&](auto& k) { return k.remove(with(password("portal", "alpha"), foreign)); },
         orvo::kKeychainNoAccess},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one wrong status does not hide the cases after it; the
        // name tells which one failed.
        EXPECT_EQ(c.operation(Keychain()), c.expected) << c.name;
    }
    // Two items match by now, because the one in "shared" was added without data. The search
    // answers the one added first, in the default group.
    EXPECT_EQ(dataOf(password("portal", "alpha")), Value(bytes("a")))
        << "a refused operation changes nothing";
    // Still found under its old account, so the refused update into "alpha" did not go half-way.
    EXPECT_EQ(dataOf(password("portal", "beta")), Value(bytes("b")));
}

TEST_F(KeychainTest, SearchReturnsDataAttributesOrNothing) {
    ASSERT_EQ(Keychain().add(
                  with(storedPassword("portal", "one", "1"), {{orvo::kKeychainLabel, "first"}})),
              orvo::kKeychainSuccess);
    ASSERT_EQ(Keychain().add(storedPassword("portal", "two", "2")), orvo::kKeychainSuccess);
    // Shares its account with the first item but not its service, so it must stay out of every
    // result for "portal".
    ASSERT_EQ(Keychain().add(storedPassword("elsewhere", "one", "3")), orvo::kKeychainSuccess);

    const Dictionary byService = {{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                                  {orvo::kKeychainService, "portal"}};
    // The access group was not given to add(), yet it is expected here: the keychain fills in the
    // first entitled group and returns it with the attributes.
    const Dictionary firstAttributes =
        with(password("portal", "one"),
             {{orvo::kKeychainLabel, "first"},
              {orvo::kKeychainAccessGroup, orvo::kKeychainDefaultAccessGroup}});
    // No label was given and none is expected, so a password without one has no such key in its
    // attributes.
    const Dictionary secondAttributes =
        with(password("portal", "two"),
             {{orvo::kKeychainAccessGroup, orvo::kKeychainDefaultAccessGroup}});
    const Value data = true;
    const Value attributes = true;
    const Value all = orvo::kKeychainMatchLimitAll;
    struct Case {
        const char* name;
        Dictionary options;
        Value expected;
    };
    // The limit decides the shape of the answer. With none, or with 1, it is the bare value of the
    // first match; with "all" or any number above one it is an array. A limit of 5 over two
    // matches gives an array of two.
    const std::vector<Case> cases = {
        {"nothing asked", {}, Value()},
        {"data of the first match", {{orvo::kKeychainReturnData, data}}, bytes("1")},
        {"a limit of one",
         {{orvo::kKeychainReturnData, data}, {orvo::kKeychainMatchLimit, 1}},
         bytes("1")},
        {"data of every match",
         {{orvo::kKeychainReturnData, data}, {orvo::kKeychainMatchLimit, all}},
         Array{bytes("1"), bytes("2")}},
        {"attributes without the data",
         {{orvo::kKeychainReturnAttributes, attributes}},
         firstAttributes},
        {"attributes with the data of every match",
         {{orvo::kKeychainReturnAttributes, attributes},
          {orvo::kKeychainReturnData, data},
          {orvo::kKeychainMatchLimit, all}},
         Array{with(firstAttributes, {{orvo::kKeychainValueData, bytes("1")}}),
               with(secondAttributes, {{orvo::kKeychainValueData, bytes("2")}})}},
        {"a limit above one is an array",
         {{orvo::kKeychainReturnData, data}, {orvo::kKeychainMatchLimit, 5}},
         Array{bytes("1"), bytes("2")}},
    };
    for (const Case& c : cases) {
        // Starts with a value no case expects, so a search that leaves the result untouched is
        // noticed. With nothing asked, the result has to be reset to an empty Value.
        Value result = "stale";
        EXPECT_EQ(Keychain().search(with(byService, c.options), &result), orvo::kKeychainSuccess)
            << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
    }
    Value single;
    ASSERT_EQ(
        Keychain().search(with(password("elsewhere", "one"), {{orvo::kKeychainReturnData, data},
                                                              {orvo::kKeychainMatchLimit, all}}),
                          &single),
        orvo::kKeychainSuccess);
    EXPECT_EQ(single, Value(Array{bytes("3")})) << "a limit of all answers an array even for one";
}

TEST_F(KeychainTest, UpdateAndDeleteReachEveryMatchAndNoOther) {
    for (const char* account : {"a", "b"}) {
        ASSERT_EQ(Keychain().add(storedPassword("portal", account, "old")), orvo::kKeychainSuccess);
    }
    ASSERT_EQ(Keychain().add(storedPassword("other", "a", "kept")), orvo::kKeychainSuccess);
    // Names no account, so it covers both "portal" items; the item of the other service has the
    // same account "a" as one of them.
    const Dictionary byService = {{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                                  {orvo::kKeychainService, "portal"}};

    ASSERT_EQ(Keychain().update(byService, {{orvo::kKeychainValueData, bytes("new")},
                                            {orvo::kKeychainLabel, "renamed"}}),
              orvo::kKeychainSuccess);
    for (const char* account : {"a", "b"}) {
        // The query contains the new label, so a hit shows that both changes of the update reached
        // this item: without the rename nothing would be found, and without the new data the bytes
        // would differ.
        EXPECT_EQ(dataOf(with(password("portal", account), {{orvo::kKeychainLabel, "renamed"}})),
                  Value(bytes("new")))
            << account;
    }
    EXPECT_EQ(dataOf(password("other", "a")), Value(bytes("kept")));

    ASSERT_EQ(Keychain().remove(byService), orvo::kKeychainSuccess);
    // The query that matched two items now matches none, so the removal was not limited to the
    // first match.
    EXPECT_EQ(Keychain().search(byService), orvo::kKeychainItemNotFound);
    EXPECT_EQ(dataOf(password("other", "a")), Value(bytes("kept")));
}

TEST_F(KeychainTest, AccessGroupsDecideWhereItemsGoAndWhichAreSeen) {
    Keychain::setEntitledAccessGroups({"team.first", "team.second"});
    // Names no group. The order of the entitled list matters here, as the item goes to
    // "team.first" because that stands first.
    ASSERT_EQ(Keychain().add(storedPassword("portal", "a", "1")), orvo::kKeychainSuccess);
    ASSERT_EQ(Keychain().add(with(storedPassword("portal", "b", "2"),
                                  {{orvo::kKeychainAccessGroup, "team.second"}})),
              orvo::kKeychainSuccess);
    EXPECT_EQ(dataOf(with(password("portal", "a"), {{orvo::kKeychainAccessGroup, "team.first"}})),
              Value(bytes("1")))
        << "an item without a group goes to the first entitled one";

    Keychain::setEntitledAccessGroups({"team.second"});
    // The item still exists, but its group is no longer entitled. A query that names no group
    // passes over it and reports it as not found; naming a group without entitlement gives no
    // access instead.
    EXPECT_EQ(Keychain().search(password("portal", "a")), orvo::kKeychainItemNotFound);
    EXPECT_EQ(Keychain().remove(password("portal", "a")), orvo::kKeychainItemNotFound);
    EXPECT_EQ(dataOf(password("portal", "b")), Value(bytes("2")));

    Keychain::setEntitledAccessGroups({});
    // With an empty list there is no first group to put the item in, so the add is refused before
    // anything is stored.
    EXPECT_EQ(Keychain().add(storedPassword("portal", "c", "3")), orvo::kKeychainNoAccess);

    Keychain::setEntitledAccessGroups({"team.first"});
    // Also shows that the removal tried while the group was hidden did not delete the item behind
    // the caller's back.
    EXPECT_EQ(dataOf(password("portal", "a")), Value(bytes("1"))) << "hidden items are kept";
}

TEST_F(KeychainTest, FilesArePrivateAndHoldNoSecretInTheClear) {
    const std::string secret = "device-token-5f1c9a0e77d2";
    ASSERT_EQ(Keychain().add(storedPassword("portal", "participant-42", secret)),
              orvo::kKeychainSuccess);
    EXPECT_EQ(modeOf(databasePath()), 0600);
    EXPECT_EQ(modeOf(keyPath()), 0600);
    // The folder is checked as well, since its mode decides who can list, replace or remove the
    // two files.
    EXPECT_EQ(modeOf(databasePath().parent_path()), 0700);
    // The account name is searched for along with the secret: the whole contents are sealed, so
    // attributes must not be readable either.
    for (const auto& path : {databasePath(), keyPath()}) {
        const auto contents = orvo::Files::read(path);
        ASSERT_TRUE(contents) << path;
        const std::string text(contents->begin(), contents->end());
        EXPECT_EQ(text.find(secret), std::string::npos) << path;
        EXPECT_EQ(text.find("participant-42"), std::string::npos) << path;
    }

    ::chmod(databasePath().c_str(), 0644);
    ::chmod(keyPath().c_str(), 0644);
    // One more write has to repair both modes. The key file is narrowed when a session opens it,
    // and the contents file after the new one has been put in place.
    ASSERT_EQ(Keychain().add(storedPassword("portal", "participant-43", secret)),
              orvo::kKeychainSuccess);
    EXPECT_EQ(modeOf(databasePath()), 0600) << "a widened file is narrowed again";
    EXPECT_EQ(modeOf(keyPath()), 0600);
}

TEST_F(KeychainTest, EveryWriteUsesAFreshNonce) {
    ASSERT_EQ(Keychain().add(storedPassword("portal", "a", "1")), orvo::kKeychainSuccess);
    const auto before = orvo::Files::read(databasePath());
    // Stores the value that is already there, so the contents to seal are the same and a
    // difference between the files comes from the sealing.
    ASSERT_EQ(Keychain().update(password("portal", "a"), {{orvo::kKeychainValueData, bytes("1")}}),
              orvo::kKeychainSuccess);
    EXPECT_NE(orvo::Files::read(databasePath()), before) << "the same contents sealed again differ";
}

TEST_F(KeychainTest, ItemsOutliveTheInstanceAndTheProcess) {
    // The child makes the key file and the first item. The parent then has to read the key back
    // from disk, as nothing in the child's memory reaches it.
    ASSERT_TRUE(inChildProcess([] {
        return Keychain().add(storedPassword("portal", "child", "from child")) ==
               orvo::kKeychainSuccess;
    }));
    EXPECT_EQ(dataOf(password("portal", "child")), Value(bytes("from child")));

    ASSERT_EQ(Keychain().add(storedPassword("portal", "parent", "from parent")),
              orvo::kKeychainSuccess);
    // The other direction: a process that did not write the item opens it with the key the
    // parent's session uses.
    EXPECT_TRUE(inChildProcess([] {
        Value result;
        return Keychain().search(
                   with(password("portal", "parent"), {{orvo::kKeychainReturnData, true}}),
                   &result) == orvo::kKeychainSuccess &&
               result == Value(bytes("from parent"));
    }));
}

TEST_F(KeychainTest, ConcurrentWritersLoseNoItem) {
    std::set<std::string> expected;
    auto addAll = [](const std::string& writer) {
        bool ok = true;
        // Every add reads the whole contents, changes them and writes them all back. Two writers
        // that overlapped would each save a copy without the other's item, which is the loss this
        // test looks for.
        for (int i = 0; i < 20; ++i) {
            // The add stands to the left of && so that it still runs after an earlier failure;
            // `ok` only remembers it.
            ok = Keychain().add(storedPassword("portal", writer + "-" + std::to_string(i), "s")) ==
                     orvo::kKeychainSuccess &&
                 ok;
        }
        return ok;
    };
    // Five writers with 20 items each make 100 accounts. The names are built like those in addAll,
    // "p1-0" to "t3-19", so the two have to change together.
    for (const std::string writer : {"p1", "p2", "t1", "t2", "t3"}) {
        for (int i = 0; i < 20; ++i) {
            expected.insert(writer + "-" + std::to_string(i));
        }
    }

    // The children are forked before any thread starts. A child keeps only the thread that called
    // fork(), so a mutex held by another thread at that moment would stay locked in it for good.
    std::vector<pid_t> children;
    for (const char* writer : {"p1", "p2"}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(addAll(writer) ? 0 : 1);
        }
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    // One char for each thread, sized beforehand, so each writes an element of its own. A
    // vector<bool> packs its flags into shared words, and the threads would race on them.
    std::vector<char> threadResults(3, 0);
    for (int t = 0; t < 3; ++t) {
        // `t` is captured by value because the loop changes it while the threads start. Threads 0
        // to 2 write as "t1" to "t3".
        threads.emplace_back([&, t] { threadResults[t] = addAll("t" + std::to_string(t + 1)); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The children run at the same time as the threads, so both the lock between processes and the
    // order within one process are put to the test.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(std::all_of(threadResults.begin(), threadResults.end(), [](char r) { return r; }));

    Value found;
    ASSERT_EQ(Keychain().search({{orvo::kKeychainClass, orvo::kKeychainClassGenericPassword},
                                 {orvo::kKeychainReturnAttributes, true},
                                 {orvo::kKeychainMatchLimit, orvo::kKeychainMatchLimitAll}},
                                &found),
              orvo::kKeychainSuccess);
    std::set<std::string> accounts;
    // The limit of all makes the answer an array, which the dereference relies on.
    for (const Value& item : *found.array()) {
        accounts.insert(*item.find(orvo::kKeychainAccount)->text());
    }
    EXPECT_EQ(accounts, expected);
}

TEST_F(KeychainTest, AFailedWriteChangesNothing) {
    ASSERT_EQ(Keychain().add(storedPassword("portal", "kept", "1")), orvo::kKeychainSuccess);
    // Makes the next write through Files fail, and only that one: the first test item is already
    // stored, and later calls work again.
    orvo::Files::failNthWrite(1);
    EXPECT_EQ(Keychain().add(storedPassword("portal", "lost", "2")), orvo::kKeychainIOFailure);
    // Not found rather than an I/O failure: the old contents file is still whole and opens with
    // the key.
    EXPECT_EQ(Keychain().search(password("portal", "lost")), orvo::kKeychainItemNotFound);
    EXPECT_EQ(dataOf(password("portal", "kept")), Value(bytes("1")));
}

TEST_F(KeychainTest, AFailedFirstWriteLeavesAUsableKeychain) {
    // Nothing exists yet, so the failing write is the first one of the contents. The key file is
    // written through its own descriptor and does not count.
    orvo::Files::failNthWrite(1);
    EXPECT_EQ(Keychain().add(storedPassword("portal", "lost", "1")), orvo::kKeychainIOFailure);
    // The failed write leaves the empty, private contents file that was made ahead of it. An empty
    // file reads as a keychain without items, so the search reports a miss and not damage.
    EXPECT_EQ(Keychain().search(password("portal", "lost")), orvo::kKeychainItemNotFound);
    EXPECT_EQ(Keychain().add(storedPassword("portal", "kept", "2")), orvo::kKeychainSuccess);
    // The mode comes from the empty file made before the failed write, which the later write
    // replaces.
    EXPECT_EQ(modeOf(databasePath()), 0600);
}

TEST_F(KeychainTest, FilesThatDoNotOpenAreReportedAndKept) {
    ASSERT_EQ(Keychain().add(storedPassword("portal", "a", "1")), orvo::kKeychainSuccess);
    const auto sealed = orvo::Files::read(databasePath());
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string contents;
    };
    // Each case fails at a different step. Damaged contents are refused by the cipher. 32 bytes of
    // 'k' pass as a key by their length and then fail to open the contents. "short" has 5 bytes,
    // so it is neither a key nor the marker nor empty, and with no service to ask, loading the key
    // fails.
    const std::vector<Case> cases = {
        {"a damaged contents file", databasePath(), "not sealed at all, just text"},
        {"another key", keyPath(), std::string(32, 'k')},
        {"a truncated key", keyPath(), "short"},
    };
    for (const Case& c : cases) {
        // Kept so that the file can be put back after the case; otherwise the next case would
        // start with two broken files.
        const auto original = orvo::Files::read(c.path);
        ASSERT_THAT(orvo::Files::writeAtomically(c.path, c.contents), IsOk()) << c.name;
        // The failure has to be reported as such. A "not found" would tell the caller that the
        // item is gone and invite it to add a new one.
        EXPECT_EQ(Keychain().search(password("portal", "a")), orvo::kKeychainIOFailure) << c.name;
        // An add must not start over with an empty keychain, as its write would replace items that
        // a repaired file could still give back.
        EXPECT_EQ(Keychain().add(storedPassword("portal", "b", "2")), orvo::kKeychainIOFailure)
            << c.name;
        // Neither the search nor the add may have touched the damaged file, so it still holds
        // exactly the bytes of the case.
        EXPECT_EQ(orvo::Files::read(c.path), orvo::Data(c.contents.begin(), c.contents.end()))
            << c.name << " is left for repair";
        ASSERT_THAT(orvo::Files::writeAtomically(c.path, *original), IsOk()) << c.name;
    }
    // With every file put back the first item opens again, so the refused calls did not change the
    // other file of each pair either.
    EXPECT_EQ(dataOf(password("portal", "a")), Value(bytes("1")));
}

}  // namespace
