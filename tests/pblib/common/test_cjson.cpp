/*
 * Tests MAGA::CJsonObject and MAGA::CJsonArray over values parsed by jsoncpp. Parse wraps whatever
 * the reader produced, and ErrorOf runs a read and returns the message of the
 * std::invalid_argument it throws. The tests pin four behaviours. Type tests answer false for a
 * missing key, while getters throw "key not exist". jsoncpp's own conversion errors reach the
 * caller. GetObject hands back an independent copy. Indexes outside [0, Size()) throw "beyond the
 * index".
 */
#include "pblib/common/cjson.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <stdexcept>

namespace {

MAGA::CJsonObject Parse(const std::string &text)
{
    Json::Value root;
    // The parse result is ignored, so text that fails to parse still yields an object the tests
    // can query.
    Json::Reader().parse(text, root);
    return MAGA::CJsonObject(root);
}

template <class Read>
std::string ErrorOf(Read read)
{
    try {
        read();
    } catch (const std::invalid_argument &e) {
        return e.what();
    }
    // A read that returns normally yields this text, so an expected message mismatches visibly
    // instead of passing.
    return "no error";
}

TEST(CJsonObject, MissingMembersThrowWhileTypeTestsAnswerFalse)
{
    MAGA::CJsonObject o = Parse(R"({"code":0,"name":"x","list":["a","b","c"],"data":{"v":1}})");
    EXPECT_TRUE(o.HasKey("code"));
    EXPECT_TRUE(o.IsInt("code"));
    EXPECT_FALSE(o.IsInt("name"));
    EXPECT_TRUE(o.IsArray("list"));
    EXPECT_FALSE(o.IsInt("missing"));
    EXPECT_FALSE(o.IsArray("missing"));
    EXPECT_EQ(0, o.GetInt("code"));
    EXPECT_EQ("x", o.GetString("name"));
    EXPECT_EQ("key not exist", ErrorOf([&] { o.GetInt("missing"); }));
    EXPECT_EQ("key not exist", ErrorOf([&] { o.GetString("missing"); }));
    EXPECT_EQ("key not exist", ErrorOf([&] { o.GetObject("missing"); }));
    EXPECT_EQ("key not exist", ErrorOf([&] { o.GetArray("missing"); }));
}

TEST(CJsonObject, ConversionErrorsOfJsoncppPassThrough)
{
    MAGA::CJsonObject o = Parse(R"({"name":"text","list":[1]})");
    // The wrapper does not catch a string read as int: jsoncpp's Json::LogicError propagates
    // unchanged.
    EXPECT_THROW(o.GetInt("name"), Json::LogicError);
    EXPECT_FALSE(Parse("[1,2]").HasKey("x"));  // not an object: no members, no assertion
    EXPECT_FALSE(Parse("not json").HasKey("code"));
}

TEST(CJsonObject, GetObjectReturnsACopy)
{
    MAGA::CJsonObject parent = Parse(R"({"data":{"v":1}})");
    MAGA::CJsonObject child = parent.GetObject("data");
    EXPECT_NE(&parent.Value()["data"], &child.Value()) << "not a view into the parent";
    // Replacing the parent (and so freeing what it held) leaves the child as it was.
    parent = Parse(R"({"data":{"v":2}})");
    EXPECT_EQ(1, child.GetInt("v"));
    EXPECT_EQ(2, parent.GetObject("data").GetInt("v"));
}

TEST(CJsonArray, IndexesOutsideTheArrayThrow)
{
    MAGA::CJsonArray a = Parse(R"({"list":["a","b","c"]})").GetArray("list");
    EXPECT_EQ(3, a.Size());
    EXPECT_EQ("c", a.GetString(2));
    EXPECT_EQ("beyond the index", ErrorOf([&] { a.GetString(3); }));
    // A negative index is rejected the same way as one equal to Size().
    EXPECT_EQ("beyond the index", ErrorOf([&] { a.GetString(-1); }));
}

}  // namespace
