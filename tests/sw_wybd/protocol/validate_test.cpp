// The login module against the wrapped shadow and group databases.
#include "validate.h"
#include "wrapped_accounts.h"

#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test runs against the account files that wrapped_accounts.cpp writes. SetUp skips the test
// with the reason if that text is not empty, because without the wrapper the look-ups would go to
// the host's own databases.
class Validate : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = accounts::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
    // validate_group takes a record instead of a plain name, so this helper fills in the one field
    // the tests set.
    static account_entry group(const char* name) {
        account_entry entry;
        le::putText(entry.name, 0, sizeof entry.name, name);
        return entry;
    }
};

TEST_F(Validate, TheRightPasswordMatchesWhateverTheHashMethod) {
    EXPECT_EQ(validate_user(accounts::kAlice, accounts::kAlicePassword), 0);  // SHA-512
    EXPECT_EQ(validate_user(accounts::kBob, accounts::kBobPassword), 0);      // yescrypt
    EXPECT_EQ(validate_user(accounts::kCarol, accounts::kCarolPassword), 0);  // no ageing fields
}

// Wrong input of several kinds: another account's password, none at all, the right one a character
// short, and names the files do not hold.
TEST_F(Validate, AnythingElseDoesNot) {
    EXPECT_NE(validate_user(accounts::kAlice, accounts::kBobPassword), 0);
    EXPECT_NE(validate_user(accounts::kAlice, ""), 0);
    EXPECT_NE(validate_user(accounts::kAlice, "wonder-lan"), 0);
    EXPECT_NE(validate_user("nobody", "x"), 0);
    EXPECT_NE(validate_user("", ""), 0);
    // A stored hash given as the password is no password.
    EXPECT_NE(validate_user(accounts::kAlice, "*0"), 0);
}

// For locked, expired, mustchange and stale the stored hash really belongs to the password tried,
// so the refusal must come from the state of the entry and not from a mismatch.
TEST_F(Validate, EntriesWithoutAUsablePasswordNeverMatch) {
    for (const char* name : accounts::kUnusable) EXPECT_NE(validate_user(name, accounts::kUnusablePassword), 0) << name;
    // These two try the very text of the hash field, which a plain string comparison would accept.
    EXPECT_NE(validate_user("empty", ""), 0);
    EXPECT_NE(validate_user("starred", "*"), 0);
}

// A result of 0 means member; 1 covers both a stranger and an unknown group. The names "bo" and
// "bobby" catch a comparison by prefix in either direction.
TEST_F(Validate, GroupsNameTheirMembersExactly) {
    const account_entry operators = group(accounts::kOperators);
    const account_entry viewers = group(accounts::kViewers);
    const account_entry missing = group("nosuchgroup");
    EXPECT_EQ(validate_group(&operators, accounts::kBob), 0);
    EXPECT_EQ(validate_group(&viewers, accounts::kCarol), 0);
    EXPECT_EQ(validate_group(&operators, accounts::kCarol), 1);
    EXPECT_EQ(validate_group(&operators, "bo"), 1);
    EXPECT_EQ(validate_group(&operators, "bobby"), 1);
    EXPECT_EQ(validate_group(&missing, accounts::kBob), 1);
}

TEST_F(Validate, ExistenceLookUps) {
    EXPECT_TRUE(validate_user_exists(accounts::kAlice));
    // Existence is separate from the right to log in: locked has a passwd line although its
    // password never matches.
    EXPECT_TRUE(validate_user_exists("locked"));
    EXPECT_FALSE(validate_user_exists("nobody"));
    EXPECT_TRUE(validate_group_exists(accounts::kViewers));
    EXPECT_FALSE(validate_group_exists("nosuchgroup"));
}

}  // namespace
