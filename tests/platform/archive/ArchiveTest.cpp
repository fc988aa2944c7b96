/*
 * Tests a binary archive that writes little-endian primitives, length-prefixed strings and tagged
 * object graphs, then reads them back or fails with an error kind and a byte offset. Two test
 * classes, Node and Leaf, are registered once by a namespace-scope Registration object, so every
 * test can store and load them by class name and schema. The byte helpers Word, DWord, Text and
 * NewClass build the exact streams expected from Archive::Buffer(). The same bytes are then fed to
 * a reading Archive. Classes and objects share one running tag index, and several tests trace it
 * by hand to reach the short and big tag forms.
 */
#include "platform/archive/Archive.h"
#include "platform/system/FileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>
#include "TestEnv.h"

namespace {

using archive::Archive;
using archive::ArchiveError;
using archive::ErrorKind;
using Bytes = std::vector<std::uint8_t>;

// A small object tree: a node holding an int and a list of child nodes.
class Node : public archive::Object {
public:
  std::int32_t value = 0;
  // Owned children. When a node is loaded, every object read lands here, including those that were
  // stored from extra, so a loaded node's children count equals the stored count.
  std::vector<std::unique_ptr<archive::Object>> children;
  // Lets a test write an object twice, or refer to one already written elsewhere in the tree;
  // loading never fills it.
  std::vector<const archive::Object*> extra;  // written after the children, not owned

  // The class name NewClass expects in the stream; it must be the name given to RegisterClass, or
  // storing fails as in StoringAnUnregisteredClassFails.
  std::string_view ClassName() const override { return "CNode"; }
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) {
      // The count covers children and extra together, so a reader sees extra's objects as ordinary
      // children; for example, 3 children and 2 extra store a count of 5.
      ar << value << static_cast<std::int32_t>(children.size() + extra.size());
      for (const auto& c : children) ar.WriteObject(c.get());
      for (const auto* c : extra) ar.WriteObject(c);
    } else {
      ar >> value;
      // CheckCount refuses a count that the bytes left cannot hold, raising BadCount: a count of 2
      // with only one two-byte tag left is refused, and so is a negative or huge count (the
      // damaged-input cases at offset 15).
      const std::size_t n = ar.CheckCount(ar.ReadInt32(), 2);
      // Each ReadObject can recurse into another Node's Serialize, which is why the reader limits
      // nesting (see DeepNestingIsRefusedNotACrash).
      for (std::size_t i = 0; i < n; ++i) children.push_back(ar.ReadObject());
    }
  }
};

class Leaf : public archive::Object {
public:
  std::string text;
  // The schema the reader reports while loading, so tests can see that the registered value (1 for
  // CLeaf, 2 for CLate) came through the stream.
  std::uint16_t schemaSeen = 0;
  std::string_view ClassName() const override { return "CLeaf"; }
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) {
      ar << text;
    } else {
      // Read before the text. It reports the schema of this object's class even when the class was
      // given by a back-reference rather than a new-class tag, as leaf "b" shows in
      // ClassesAndObjectsShareOneRunningIndex.
      schemaSeen = ar.ObjectSchema();
      ar >> text;
    }
  }
};

struct Registration {
  // Running in the constructor of a namespace-scope object registers both classes before any test
  // runs; schemas 5 and 1 are the values the expected bytes below carry.
  Registration() {
    archive::RegisterClass<Node>("CNode", 5);
    archive::RegisterClass<Leaf>("CLeaf", 1);
  }
};
const Registration registration;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Low byte first: Word(0x1234) gives 34 12.
Bytes Word(std::uint16_t w) { return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)}; }
// Low word first, so DWord(0xDEADBEEF) gives EF BE AD DE.
Bytes DWord(std::uint32_t d) { return Concat({Word(static_cast<std::uint16_t>(d)), Word(static_cast<std::uint16_t>(d >> 16))}); }
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// A new-class tag: the word 0xFFFF, the schema word, a word with the name length, then the name
// without a terminator. NewClass(1, "CLeaf") is 2+2+2+5 = 11 bytes, which explains the offsets 11
// and 12 in the damaged-input cases.
Bytes NewClass(std::uint16_t schema, std::string_view name) {
  return Concat({Word(0xFFFF), Word(schema), Word(static_cast<std::uint16_t>(name.size())), Text(name)});
}

TEST(ArchivePrimitives, AreLittleEndianAndRoundTrip) {
  Archive out;
  out << 'Z' << std::int8_t(-2) << std::uint8_t(0xAB) << std::int16_t(-3) << std::uint16_t(0x1234)
      << std::int32_t(-5) << std::uint32_t(0xDEADBEEF) << std::int64_t(-7)
      << std::uint64_t(0x0102030405060708ull) << 1.5f << -2.25;
  // Chars and 8-bit values take one byte each. The int64 -7 is FFFFFFF9 then FFFFFFFF, and the
  // uint64 writes its low half 05060708 first. 1.5f is the IEEE pattern 3FC00000, and the double
  // -2.25 is 0xC002000000000000, written as 0 then C0020000.
  const Bytes expected = Concat({{'Z', 0xFE, 0xAB}, Word(0xFFFD), Word(0x1234), DWord(0xFFFFFFFB),
                                 DWord(0xDEADBEEF), DWord(0xFFFFFFF9), DWord(0xFFFFFFFF),
                                 DWord(0x05060708), DWord(0x01020304), DWord(0x3FC00000),
                                 DWord(0), DWord(0xC0020000)});
  EXPECT_EQ(out.Buffer(), expected);

  Archive in(out.Buffer());
  char c = 0;
  in >> c;
  EXPECT_EQ(c, 'Z');
  EXPECT_EQ(in.ReadInt8(), -2);
  EXPECT_EQ(in.ReadUInt8(), 0xAB);
  EXPECT_EQ(in.ReadInt16(), -3);
  EXPECT_EQ(in.ReadUInt16(), 0x1234);
  EXPECT_EQ(in.ReadInt32(), -5);
  EXPECT_EQ(in.ReadUInt32(), 0xDEADBEEFu);
  EXPECT_EQ(in.ReadInt64(), -7);
  EXPECT_EQ(in.ReadUInt64(), 0x0102030405060708ull);
  EXPECT_EQ(in.ReadFloat(), 1.5f);
  EXPECT_EQ(in.ReadDouble(), -2.25);
  // Nothing is left over, so the reader consumed exactly the bytes written, with no padding or
  // terminator.
  EXPECT_EQ(in.BytesLeft(), 0u);
}

// Doubles travel as raw bits: -0.0 keeps its sign, and the smallest denormal and infinity survive.
TEST(ArchivePrimitives, DoublesKeepEveryBitPattern) {
  const double values[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                           3.4028234663852886e38, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  Archive out;
  for (double v : values) out << v;
  Archive in(out.Buffer());
  for (double v : values) {
    const double r = in.ReadDouble();
    // Equality cannot tell 0.0 from -0.0, and NaN never equals itself, so the sign is checked on
    // its own and NaN is checked with isnan.
    EXPECT_EQ(std::signbit(r), std::signbit(v));
    if (std::isnan(v)) EXPECT_TRUE(std::isnan(r)); else EXPECT_EQ(r, v);
  }
}

TEST(ArchiveStrings, LengthPrefixAtEachBoundary) {
  struct Case { std::size_t length; Bytes prefix; };
  // Lengths up to 254 take one byte. From 255 to 65533 they take 0xFF plus a word. From 65534 on,
  // the word is 0xFFFF and a dword follows. 65534 cannot use the word form, because 0xFFFE there
  // is the wide-string marker the reader refuses.
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, Concat({{0xFF}, Word(255)})},
      {65533, Concat({{0xFF}, Word(65533)})},
      {65534, Concat({{0xFF}, Word(0xFFFF), DWord(65534)})},
      {70000, Concat({{0xFF}, Word(0xFFFF), DWord(70000)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string s(c.length, 'x');
    Archive out;
    out << s;
    const Bytes& b = out.Buffer();
    // The buffer is prefix plus characters only; no terminator is written.
    ASSERT_EQ(b.size(), c.prefix.size() + c.length);
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin()));
    Archive in(b);
    EXPECT_EQ(in.ReadString(), s);
    EXPECT_EQ(in.BytesLeft(), 0u);
  }
}

TEST(ArchiveStrings, UnusualButValidPrefixesAreRead) {
  // The 16-bit and 32-bit forms of a short length are accepted, as the
  // framework's reader accepts them.
  const Bytes a = Concat({{0xFF}, Word(3), Text("abc")});
  Archive aa(a);
  EXPECT_EQ(aa.ReadString(), "abc");
  // 0xFF, then 0xFFFF, then the dword 2: the longest prefix form for a two-byte string.
  const Bytes b = Concat({{0xFF}, Word(0xFFFF), DWord(2), Text("hi")});
  Archive bb(b);
  EXPECT_EQ(bb.ReadString(), "hi");
}

// String bytes pass through unconverted. WriteString writes raw text with no length prefix, as the
// expected bytes show.
TEST(ArchiveStrings, UtfEightBytesAndTextWriterAreKeptAsGiven) {
  Archive out;
  out << std::string_view("\xE8\xBB\x8A") ;  // a Japanese glyph in UTF-8
  out.WriteString("Averaging Matrix\tFront Seat\n");
  const Bytes expected = Concat({{0x03, 0xE8, 0xBB, 0x8A}, Text("Averaging Matrix\tFront Seat\n")});
  EXPECT_EQ(out.Buffer(), expected);
}

// A null pointer is the word 0 and reads back as nullptr. The first object of a class is preceded
// by its full new-class tag.
TEST(ArchiveObjects, NullTagAndFirstClassTag) {
  Leaf leaf;
  leaf.text = "ab";
  Archive out;
  out.WriteObject(nullptr);
  out.WriteObject(&leaf);
  EXPECT_EQ(out.Buffer(), Concat({Word(0), NewClass(1, "CLeaf"), {0x02, 'a', 'b'}}));

  Archive in(out.Buffer());
  EXPECT_EQ(in.ReadObject(), nullptr);
  auto read = in.ReadObjectAs<Leaf>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->text, "ab");
  EXPECT_EQ(read->schemaSeen, 1);
}

TEST(ArchiveObjects, ClassesAndObjectsShareOneRunningIndex) {
  // Node(1) { Leaf "a", Node(2) {}, Leaf "b" }: CNode gets index 1, the root 2,
  // CLeaf 3, leaf a 4, the inner node 5, leaf b 6; so the second CNode is
  // 0x8001 and the second CLeaf 0x8003.
  Node root;
  root.value = 1;
  auto a = std::make_unique<Leaf>();
  a->text = "a";
  auto inner = std::make_unique<Node>();
  inner->value = 2;
  auto b = std::make_unique<Leaf>();
  b->text = "b";
  root.children.push_back(std::move(a));
  root.children.push_back(std::move(inner));
  root.children.push_back(std::move(b));

  Archive out;
  out.WriteObject(&root);
  // A Node stores value and count as dwords. A class already seen is referred to by its index with
  // bit 0x8000 set.
  const Bytes expected = Concat({NewClass(5, "CNode"), DWord(1), DWord(3),
                                 NewClass(1, "CLeaf"), {0x01, 'a'},
                                 Word(0x8001), DWord(2), DWord(0),
                                 Word(0x8003), {0x01, 'b'}});
  EXPECT_EQ(out.Buffer(), expected);

  Archive in(out.Buffer());
  auto read = in.ReadObjectAs<Node>();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->children.size(), 3u);
  // A dynamic_cast to a reference throws std::bad_cast if the loaded child has another type, which
  // fails the test rather than crashing.
  EXPECT_EQ(dynamic_cast<Leaf&>(*read->children[0]).text, "a");
  EXPECT_EQ(dynamic_cast<Node&>(*read->children[1]).value, 2);
  EXPECT_EQ(dynamic_cast<Leaf&>(*read->children[2]).text, "b");
  EXPECT_EQ(dynamic_cast<Leaf&>(*read->children[2]).schemaSeen, 1);
}

// A pointer already written is stored as the plain index of its first write. The reader does not
// rebuild shared objects and stops with ObjectReference.
TEST(ArchiveObjects, SameObjectTwiceIsWrittenAsReferenceAndRefusedOnReading) {
  Node root;
  Leaf leaf;
  root.extra = {&leaf, &leaf};
  Archive out;
  out.WriteObject(&root);
  // Root is index 2, CLeaf 3, the leaf 4: the second write is the plain tag 4.
  const Bytes expected = Concat({NewClass(5, "CNode"), DWord(0), DWord(2),
                                 NewClass(1, "CLeaf"), {0x00}, Word(0x0004)});
  EXPECT_EQ(out.Buffer(), expected);

  Archive in(out.Buffer());
  try {
    in.ReadObject();
    FAIL() << "reference accepted";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::ObjectReference);
    // The reference tag is the last two bytes of the stream, so the error offset is the size minus
    // 2.
    EXPECT_EQ(e.Offset(), expected.size() - 2);
  }
}

// Many leaves under one node push the map index past the short tag range.
std::unique_ptr<Node> WideTree(std::size_t leaves) {
  // After the first leaf, each leaf reuses the CLeaf class, so every leaf adds exactly one to the
  // running index.
  auto root = std::make_unique<Node>();
  for (std::size_t i = 0; i < leaves; ++i) root->children.push_back(std::make_unique<Leaf>());
  return root;
}

TEST(ArchiveObjects, BigIndexFormFromIndex7FFF) {
  // Indexes: CNode 1, root 2, CLeaf 3, leaf k (0-based) 4 + k; the last leaf
  // takes 0x7FFE, the node after it 0x7FFF and the next node 0x8000.
  auto root = WideTree(0x7FFF - 4);
  const archive::Object* lastLeaf = root->children.back().get();
  root->children.push_back(std::make_unique<Node>());
  const archive::Object* nodeAt7FFF = root->children.back().get();
  root->children.push_back(std::make_unique<Node>());
  {
    // References to objects (written, as the framework writes them) show the
    // index form: 0x7FFE still short, 0x7FFF in the big form.
    root->extra = {lastLeaf, nodeAt7FFF};
    Archive out;
    out.WriteObject(root.get());
    // The last Node is 0x8001 with value 0 and count 0. The reference to 0x7FFE still fits in one
    // word, while 0x7FFF is written as the escape word 0x7FFF followed by the dword index.
    const Bytes tail = Concat({Word(0x8001), DWord(0), DWord(0), Word(0x7FFE), Word(0x7FFF), DWord(0x7FFF)});
    const Bytes& b = out.Buffer();
    ASSERT_GE(b.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), b.end() - tail.size()));
    root->extra.clear();
  }
  // Without references the tree reads back whole; a reference to class 1
  // stays short whatever the running index.
  Archive out;
  out.WriteObject(root.get());
  const Bytes& b = out.Buffer();
  const Bytes tail = Concat({Word(0x8001), DWord(0), DWord(0), Word(0x8001), DWord(0), DWord(0)});
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), b.end() - tail.size()));
  Archive in(b);
  auto read = in.ReadObjectAs<Node>();
  ASSERT_NE(read, nullptr);
  // 0x7FFB leaves plus the two trailing nodes.
  EXPECT_EQ(read->children.size(), 0x7FFFu - 4 + 2);
  EXPECT_EQ(in.BytesLeft(), 0u);
}

// CLate is first met at index 0x7FFF, so the second Late object refers to its class in the big
// form: the escape word 0x7FFF, then the dword 0x80007FFF, with the class bit at the top of the
// dword.
TEST(ArchiveObjects, ClassFirstSeenAtBigIndexIsReferredToInBigForm) {
  struct Late : Leaf {
    std::string_view ClassName() const override { return "CLate"; }
  };
  archive::RegisterClass<Late>("CLate", 2);
  // CNode 1, root 2, CLeaf 3, leaves 4..0x7FFE (0x7FFB leaves), CLate takes
  // 0x7FFF, the first late object 0x8000; the second late object refers to
  // class 0x7FFF in the big form with the class bit.
  auto root = WideTree(0x7FFB);
  root->children.push_back(std::make_unique<Late>());
  root->children.push_back(std::make_unique<Late>());
  Archive out;
  out.WriteObject(root.get());
  const Bytes tail = Concat({NewClass(2, "CLate"), {0x00}, Word(0x7FFF), DWord(0x80007FFF), {0x00}});
  const Bytes& b = out.Buffer();
  ASSERT_GE(b.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), b.end() - tail.size()));

  Archive in(b);
  auto read = in.ReadObjectAs<Node>();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->children.size(), 0x7FFBu + 2);
  // Schema 2 arrives through the big-form class reference.
  EXPECT_EQ(dynamic_cast<Leaf&>(*read->children.back()).schemaSeen, 2);
}

// ReadObjectAs checks the loaded object's type. A Leaf read as a Node is WrongClass, reported at
// the object's start, offset 0.
TEST(ArchiveObjects, ReadObjectAsRefusesAnotherClass) {
  Leaf leaf;
  Archive out;
  out.WriteObject(&leaf);
  Archive in(out.Buffer());
  try {
    in.ReadObjectAs<Node>();
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::WrongClass);
    EXPECT_EQ(e.Offset(), 0u);
  }
}

// The error offset is the write position: 1, after the single byte written first.
TEST(ArchiveObjects, StoringAnUnregisteredClassFails) {
  struct Stranger : archive::Object {
    std::string_view ClassName() const override { return "CStranger"; }
    void Serialize(Archive&) override {}
  } stranger;
  Archive out;
  out << std::uint8_t(1);
  try {
    out.WriteObject(&stranger);
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::NotSerializable);
    EXPECT_EQ(e.Offset(), 1u);
  }
}

// A context set on the reading archive reaches Serialize through ContextAs. The null check lets
// the same class load when no context is set.
TEST(ArchiveContext, ReadersFetchTheCallersContext) {
  struct Project : archive::Context { int seen = 0; } project;
  struct Counting : Leaf {
    std::string_view ClassName() const override { return "CCounting"; }
    void Serialize(Archive& ar) override {
      if (auto* p = ar.ContextAs<Project>()) ++p->seen;
      Leaf::Serialize(ar);
    }
  };
  // This registration, like CLate's, stays in the process-wide registry for the tests that follow.
  archive::RegisterClass<Counting>("CCounting", 0);
  Counting c;
  Archive out;
  out.WriteObject(&c);
  Archive in(out.Buffer());
  EXPECT_EQ(in.GetContext(), nullptr);
  in.SetContext(&project);
  in.ReadObject();
  EXPECT_EQ(project.seen, 1);
}

TEST(ArchiveRegistry, SameNameTwiceWithAnotherSchemaIsAProgrammingError) {
  // Registering the same name with the same schema again is accepted; only a different schema is
  // refused with std::logic_error.
  EXPECT_NO_THROW(archive::RegisterClass<Leaf>("CLeaf", 1));
  EXPECT_THROW(archive::RegisterClass<Leaf>("CLeaf", 2), std::logic_error);
}

// ------------------------------------------------------------ damaged input

struct Damaged {
  const char* what;
  Bytes bytes;
  ErrorKind kind;
  std::size_t offset;
};

// Each case reads objects until an ArchiveError is thrown; the reader throws Truncated once bytes
// run out, so the loop ends. leafOk is 12 bytes, so tags after it start at 12. "Class name cut"
// fails at 6, where the name begins. "Huge child count" fails at 15, which is 11 tag bytes plus 4
// value bytes, where the count starts. A class reference to index 2 names an object, not a class,
// so it is BadClassIndex.
TEST(ArchiveReader, RejectsDamagedInputWithKindAndOffset) {
  const Bytes leafOk = Concat({NewClass(1, "CLeaf"), {0x00}});
  const Damaged cases[] = {
      {"empty", {}, ErrorKind::Truncated, 0},
      {"half a tag", {0xFF}, ErrorKind::Truncated, 0},
      {"class name cut", Concat({Word(0xFFFF), Word(1), Word(5), Text("CLe")}), ErrorKind::Truncated, 6},
      {"unknown class", NewClass(1, "CNobody"), ErrorKind::UnknownClass, 6},
      {"class name differs in case", NewClass(1, "cleaf"), ErrorKind::UnknownClass, 6},
      {"class reference before any class", Word(0x8001), ErrorKind::BadClassIndex, 0},
      {"class reference to index 0", Word(0x8000), ErrorKind::BadClassIndex, 0},
      {"class reference to an object", Concat({leafOk, Word(0x8002)}), ErrorKind::BadClassIndex, 12},
      {"class reference past the map", Concat({leafOk, Word(0x8009)}), ErrorKind::BadClassIndex, 12},
      {"big class reference past the map", Concat({leafOk, Word(0x7FFF), DWord(0x80001000)}),
       ErrorKind::BadClassIndex, 12},
      {"big tag cut", Concat({Word(0x7FFF), Word(1)}), ErrorKind::Truncated, 2},
      {"object reference", Concat({leafOk, Word(0x0002)}), ErrorKind::ObjectReference, 12},
      {"big object reference", Concat({leafOk, Word(0x7FFF), DWord(2)}), ErrorKind::ObjectReference, 12},
      {"string cut", Concat({NewClass(1, "CLeaf"), {0x05, 'a'}}), ErrorKind::Truncated, 11},
      {"string length cut", Concat({NewClass(1, "CLeaf"), {0xFF, 0x01}}), ErrorKind::Truncated, 12},
      {"wide string marker", Concat({NewClass(1, "CLeaf"), {0xFF}, Word(0xFFFE), {0x01, 'a', 0}}),
       ErrorKind::UnicodeString, 11},
      {"64-bit string length", Concat({NewClass(1, "CLeaf"), {0xFF}, Word(0xFFFF), DWord(0xFFFFFFFF), DWord(1), DWord(0)}),
       ErrorKind::LongString, 11},
      {"huge 32-bit string length", Concat({NewClass(1, "CLeaf"), {0xFF}, Word(0xFFFF), DWord(0xFFFFFFF0)}),
       ErrorKind::Truncated, 11},
      {"huge child count", Concat({NewClass(5, "CNode"), DWord(0), DWord(0x7FFFFFFF)}), ErrorKind::BadCount, 15},
      {"negative child count", Concat({NewClass(5, "CNode"), DWord(0), DWord(0xFFFFFFFF)}), ErrorKind::BadCount, 15},
      {"child count above bytes left", Concat({NewClass(5, "CNode"), DWord(0), DWord(2), Word(0)}),
       ErrorKind::BadCount, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Archive in(c.bytes);
    try {
      while (true) in.ReadObject();
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.what();
      EXPECT_EQ(e.Offset(), c.offset) << e.what();
    }
  }
}

TEST(ArchiveReader, UnknownClassNameIsShownPrintable) {
  // Non-printable bytes of an unknown name appear in the message as uppercase \xHH escapes, with
  // the printable part kept as is.
  const Bytes bytes = NewClass(1, std::string_view("CBad\n\x01\xFF", 7));
  Archive in(bytes);
  try {
    in.ReadObject();
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::UnknownClass);
    EXPECT_NE(std::string(e.what()).find("CBad\\x0A\\x01\\xFF"), std::string::npos) << e.what();
  }
}

TEST(ArchiveReader, DeepNestingIsRefusedNotACrash) {
  // Every node holds one child node: a chain deeper than the reader allows.
  Bytes bytes = Concat({NewClass(5, "CNode"), DWord(0), DWord(1)});
  // More than kMaxDepth nodes, each holding one child through the class reference 0x8001. The
  // reader must answer TooDeep rather than recurse without bound.
  for (int i = 0; i < Archive::kMaxDepth + 10; ++i) {
    const Bytes more = Concat({Word(0x8001), DWord(0), DWord(1)});
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  Archive in(bytes);
  try {
    in.ReadObject();
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::TooDeep);
  }
}

TEST(ArchiveReader, RawReadsAndSkipsStopAtTheEnd) {
  const Bytes data = {1, 2, 3};
  Archive in(data);
  EXPECT_EQ(in.ReadBytes(2), (Bytes{1, 2}));
  // A failed ReadBytes or Skip leaves the position where it was (still 2), so the one byte left
  // can still be skipped.
  EXPECT_THROW(in.ReadBytes(5), ArchiveError);
  EXPECT_THROW(in.Skip(2), ArchiveError);
  EXPECT_EQ(in.Position(), 2u);
  in.Skip(1);
  EXPECT_EQ(in.BytesLeft(), 0u);
  // A count of 0 passes even with no bytes left.
  EXPECT_EQ(in.CheckCount(0, 8), 0u);
}

TEST(ArchiveFiles, AtomicWriteReplacesAndReadsBack) {
  const testenv::ScratchFolder scratch("archive-test-");
  const std::filesystem::path& dir = scratch.Path();
  const std::string path = (dir / "p.trv").string();
  // The second write replaces the first. Afterwards the folder holds exactly one entry, so no side
  // file remains next to the target.
  archive::WriteFileAtomic(path, Bytes{1, 2, 3});
  archive::WriteFileAtomic(path, Bytes{4, 5});
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), (Bytes{4, 5}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  // A write into a folder that does not exist fails and leaves nothing.
  EXPECT_THROW(archive::WriteFileAtomic((dir / "no" / "p.trv").string(), Bytes{1}), sys::FileWriteError);
}

}  // namespace
