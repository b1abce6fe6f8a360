// TagInterfaceList: references from one counter across lists and threads, the find methods, and
// the counts held on the stored interfaces. Under CTest each test runs in a fresh process, where
// the library has just been loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "harness/module_environment.h"
#include "pendrel/fault_injection.h"
#include "pendrel/text.h"

using namespace pendrel;

namespace {

// An interface whose counts the test can read.
struct Counted final : IUnknown {
  // The count starts at 1 for the reference the test itself holds, so every expectation below
  // reads as 1 plus the counts held by a list or a caller.
  std::atomic<ULONG> count{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only IID_IUnknown is answered, and a returned pointer carries a count of its own, as COM
    // requires.
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *ppv = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
  // A count that reaches zero frees nothing, so the tests can read the number instead of losing
  // the object.
  ULONG STDMETHODCALLTYPE Release() override { return --count; }  // lives on the test's stack
};

// Each call makes a separate list, which lets the first test show that two lists draw on one
// counter.
ComPtr<ITagInterfaceList> newList() { return test::create<ITagInterfaceList>(CLSID_TagInterfaceList); }

// Returns the reference Add wrote, or 0 if it wrote none, after expecting S_OK.
int32_t add(ITagInterfaceList* list, std::u16string_view tag, IUnknown* iface) {
  int32_t reference = 0;
  EXPECT_EQ(list->Add(Bstr(tag).get(), iface, &reference), S_OK);
  return reference;
}

int32_t count(ITagInterfaceList* list) {
  // Starts at -1 so a get_Count that writes nothing is visible in the result.
  int32_t n = -1;
  EXPECT_EQ(list->get_Count(&n), S_OK);
  return n;
}

// One helper for every single-argument find method; Arg is deduced from both the member pointer
// and the argument, so a call passing nullptr or a pointer of another interface type names
// find<IUnknown*> to stop the two deductions from conflicting.
template <class Arg>
int32_t find(ITagInterfaceList* list, HRESULT (STDMETHODCALLTYPE ITagInterfaceList::*method)(Arg, int32_t*), Arg arg) {
  int32_t reference = 0;
  EXPECT_EQ((list->*method)(arg, &reference), S_OK);
  return reference;
}

}  // namespace

// The expected 1, 2, 3, 4 depend on this being the first Add since the library loaded.
TEST(TagInterfaceList, ReferencesRunAcrossListsAndOutliveClear) {
  auto first = newList(), second = newList();
  ASSERT_TRUE(first && second);
  Counted a, b;
  EXPECT_EQ(add(first.get(), u"one", &a), 1) << "the first Add after the library loads";
  EXPECT_EQ(add(second.get(), u"two", &b), 2) << "the counter is shared by every list";
  EXPECT_EQ(first->Clear(), S_OK);
  EXPECT_EQ(add(first.get(), u"three", &a), 3) << "Clear does not reset the counter";
  first.reset();
  EXPECT_EQ(add(newList().get(), u"four", &b), 4) << "nor does destroying a list";
}

// Two threads, each with its own list, take 2000 references apiece from the shared counter.
TEST(TagInterfaceList, ThreadsNeverShareAReference) {
  constexpr int kAdds = 2000;
  std::vector<int32_t> got[2];
  auto work = [&](std::vector<int32_t>& out) {
    auto list = newList();  // each thread makes and uses its own list
    Counted item;
    for (int i = 0; i < kAdds; ++i) out.push_back(add(list.get(), u"t", &item));
  };
  std::thread t1(work, std::ref(got[0])), t2(work, std::ref(got[1]));
  t1.join();
  t2.join();
  std::set<int32_t> all;
  for (auto& refs : got) {
    ASSERT_EQ(refs.size(), static_cast<std::size_t>(kAdds));
    // A sorted vector means each Add on a thread received a higher number than the one before it.
    EXPECT_TRUE(std::is_sorted(refs.begin(), refs.end())) << "references increase in the order of adding";
    EXPECT_GT(refs.front(), 0);
    all.insert(refs.begin(), refs.end());
  }
  // Any duplicate across the two threads would leave the set holding fewer than 4000 entries.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * kAdds)) << "no reference was handed out twice";
}

TEST(TagInterfaceList, FindMethods) {
  auto list = newList();
  auto hash = test::create<IHash>(CLSID_Hash);
  auto strings = test::create<IStringFunctions>(CLSID_StringFunctions);
  ASSERT_TRUE(list && hash && strings);
  const int32_t rHash = add(list.get(), u"SOLVER", hash.get());
  const int32_t rStrings = add(list.get(), u"\u00C9tude", strings.get());
  // The same object under a tag differing only in ASCII case, so the list holds three entries and
  // FindByTag has two matches for "solver".
  const int32_t rAgain = add(list.get(), u"solver", hash.get());
  EXPECT_EQ(count(list.get()), 3);

  // Of the two ASCII-folded matches, the earlier entry, rHash, is the one expected.
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByTag, Bstr(u"Solver").get()), rHash);
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByTag, Bstr(u"\u00C9TUDE").get()), rStrings);
  // "É" and "é" differ outside ASCII, so no match.
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByTag, Bstr(u"\u00E9tude").get()), -1) << "only ASCII letters fold";
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByTag, Bstr(u"nothing").get()), -1);

  EXPECT_EQ(find<IUnknown*>(list.get(), &ITagInterfaceList::FindByInterface, strings.get()), rStrings);
  // Another interface pointer on the same object; FindByInterface compares pointer values, so it
  // finds nothing.
  auto errorInfo = strings.as<ISupportErrorInfo>();
  ASSERT_TRUE(errorInfo);
  EXPECT_EQ(find<IUnknown*>(list.get(), &ITagInterfaceList::FindByInterface, errorInfo.get()), -1)
      << "the very pointer, not the object's identity";
  EXPECT_EQ(find<IUnknown*>(list.get(), &ITagInterfaceList::FindByInterface, nullptr), -1);

  // Every stored object answers IUnknown, so the expected rHash is the earliest entry.
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByGUID, IID_IUnknown), rHash);
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByGUID, IID_IStringFunctions), rStrings);
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByGUID, IID_IFindFile), -1);

  // Valid indexes run from 0 to Count - 1, here 0 to 2; -1 and 3 fall outside.
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByIndex, -1), -1);
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByIndex, 3), -1);
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByIndex, 1), rStrings);
  EXPECT_EQ(list->Remove(rHash), S_OK);
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByIndex, 0), rStrings) << "the gap closes";
  // With rHash gone, its tag now matches the remaining entry, rAgain.
  EXPECT_EQ(find(list.get(), &ITagInterfaceList::FindByTag, Bstr(u"SOLVER").get()), rAgain);
  EXPECT_EQ(list->Remove(rHash), S_OK) << "removing twice changes nothing";
  // 0 is never a reference (they start above zero), yet Remove still returns S_OK and the count
  // stays 2.
  EXPECT_EQ(list->Remove(0), S_OK);
  EXPECT_EQ(count(list.get()), 2);
}

TEST(TagInterfaceList, ItemAndTheCountsHeld) {
  auto list = newList();
  ASSERT_TRUE(list);
  Counted a;
  int32_t none = 0;
  // A null interface gives S_OK with the reference -1, and nothing is stored.
  EXPECT_EQ(list->Add(Bstr(u"nothing").get(), nullptr, &none), S_OK);
  EXPECT_EQ(none, -1);
  EXPECT_EQ(count(list.get()), 0) << "a null interface is not added";

  const int32_t ref = add(list.get(), u"tag \u4E2D", &a);
  EXPECT_EQ(a.count, 2u) << "the list holds one count";
  // A second entry for the same object takes a second count: 1 + 2 = 3.
  add(list.get(), u"again", &a);
  EXPECT_EQ(a.count, 3u);

  // Starts as "stale" so an Item that left the tag unwritten would show.
  Bstr tag(u"stale");
  IUnknown* iface = &a;
  EXPECT_EQ(list->Item(ref, tag.put(), &iface), S_OK);
  // The CJK character has no form in that code page and comes back as '?'.
  EXPECT_EQ(tag.view(), u"tag ?") << "tags are kept in the working code page";
  EXPECT_EQ(iface, &a);
  EXPECT_EQ(a.count, 4u) << "the caller gets a count of its own";
  // Returns the caller's count, leaving 3.
  iface->Release();

  BSTR unknownTag = reinterpret_cast<BSTR>(0x1);  // an [out] value the list must overwrite
  iface = &a;
  // An unknown reference still returns S_OK, but both out values become null.
  EXPECT_EQ(list->Item(12345, &unknownTag, &iface), S_OK);
  EXPECT_EQ(unknownTag, nullptr);
  EXPECT_EQ(iface, nullptr);
  EXPECT_EQ(list->Item(ref, nullptr, &iface), E_POINTER);

  EXPECT_EQ(list->Remove(ref), S_OK);
  // 3 − 1: the "again" entry still holds a count.
  EXPECT_EQ(a.count, 2u) << "Remove releases the item's count";
  list.reset();
  EXPECT_EQ(a.count, 1u) << "destroying the list releases every count";

  auto other = newList();
  // Two adds take a to 3; Clear must bring it back to 1.
  add(other.get(), u"x", &a);
  add(other.get(), u"y", &a);
  EXPECT_EQ(other->Clear(), S_OK);
  EXPECT_EQ(a.count, 1u) << "Clear releases every count";
}

TEST(TagInterfaceList, OutOfMemoryLeavesTheListAndTheCounterAlone) {
  auto list = newList();
  ASSERT_TRUE(list);
  Counted a;
  const int32_t before = add(list.get(), u"kept", &a);
  Bstr lost(u"lost");
  // Setting 0 afterwards stops the injection, so later allocations succeed.
  faults::failNthAllocation(1);  // the next allocation is the list's item
  int32_t reference = 0;
  EXPECT_EQ(list->Add(lost.get(), &a, &reference), E_OUTOFMEMORY);
  EXPECT_TRUE(faults::allocationFailed());
  faults::failNthAllocation(0);
  // A failed Add leaves an error record with its description and source.
  const test::ErrorRecord record = test::takeErrorRecord();
  EXPECT_EQ(record.description, u"[CD060] Out of memory.");
  EXPECT_EQ(record.source, u"OruPendrel.TagInterfaceList");
  EXPECT_EQ(count(list.get()), 1);
  // 2 is the test's own count plus the "kept" entry.
  EXPECT_EQ(a.count, 2u) << "no count is kept for the item that was not added";
  // If the failed Add had used up a number, this would be before + 2.
  EXPECT_EQ(add(list.get(), u"next", &a), before + 1) << "no reference was used up";
}
