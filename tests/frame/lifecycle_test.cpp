// Object and factory life cycles as a host sees them through the runtime.
#include <gtest/gtest.h>

#include "harness/module_environment.h"

using namespace pendrel;
using test::create;

namespace {

// Uses EXPECT rather than ASSERT, so a failed lookup returns an empty ComPtr.
ComPtr<IClassFactory> factoryFor(const CLSID& clsid) {
  ComPtr<IClassFactory> f;
  EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, f.putVoid()), S_OK);
  return f;
}

// An outer object for aggregation: it owns the inner object's non-delegating IUnknown.
class Outer final : public IUnknown {
 public:
  // Answers IUnknown itself, which makes this object the aggregate's identity, and passes every
  // other request to the inner object's non-delegating IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  // Only counts and never frees: the object lives on the test's stack, and refs starts at 1 for
  // that owner.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  IUnknown* inner = nullptr;
  ULONG refs = 1;
};

}  // namespace

// The module may unload only while no object, factory or server lock is alive.
TEST(Lifecycle, UnloadWaitsForObjectsFactoriesAndLocks) {
  auto canUnload = test::moduleCanUnloadNow();
  EXPECT_EQ(canUnload(), S_OK);
  {
    auto object = create<IStringFunctions>(CLSID_StringFunctions);
    ASSERT_TRUE(object);
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  EXPECT_EQ(canUnload(), S_OK);
  {
    auto factory = factoryFor(CLSID_StringFunctions);
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "a server lock keeps the module";
    // LockServer counts for the whole module, so a second factory obtained later can undo the lock
    // the first one took.
    auto again = factoryFor(CLSID_StringFunctions);
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
  }
  EXPECT_EQ(canUnload(), S_OK);
}

// A fresh instance starts with one reference. Every interface leads back to the same IUnknown.
// Error information is supported for the object's own interface only, and the class information
// describes this CLSID.
TEST(Lifecycle, ReferenceCountsAndIdentity) {
  auto factory = factoryFor(CLSID_StringFunctions);
  IUnknown* raw = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&raw)), S_OK);
  EXPECT_EQ(raw->AddRef(), 2u);
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(raw->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
  EXPECT_EQ(identity.get(), raw);
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(raw->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IStringFunctions), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IHash), S_FALSE);
  ComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(raw->QueryInterface(IID_IProvideClassInfo, classInfo.putVoid()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, CLSID_StringFunctions);
  coclass->ReleaseTypeAttr(attr);
  // Every other reference is dropped first, so only the two on raw remain and the counts below are
  // exact.
  identity.reset();
  dispatch.reset();
  support.reset();
  classInfo.reset();
  coclass.reset();
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_EQ(raw->Release(), 0u) << "the last release frees the object and returns 0, not -1";
  // The instance is gone, but the factory this test still holds keeps the module loaded.
  EXPECT_EQ(test::moduleCanUnloadNow()(), S_FALSE) << "the factory is still held";
}

// Each failed request must null its out pointer, which is preset to a sentinel. Once the factory
// is released, no object may remain alive.
TEST(Lifecycle, FailedRequestsLeaveNothingBehind) {
  auto factory = factoryFor(CLSID_StringFunctions);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IHash, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  Outer outer;
  out = reinterpret_cast<void*>(0x1);
  // An outer may only ask for IID_IUnknown; asking for IDispatch is refused with
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  factory.reset();
  EXPECT_EQ(test::moduleCanUnloadNow()(), S_OK) << "no object outlived a failed request";

  out = reinterpret_cast<void*>(0x1);
  const CLSID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  CLSID clsid{};
  // Unknown, empty and path-like names all fail with CO_E_CLASSSTRING, while a known name matches
  // regardless of case.
  EXPECT_EQ(CLSIDFromProgID(u"OruPendrel.NoSuchClass", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"..\\..\\x", &clsid), CO_E_CLASSSTRING);
  ASSERT_EQ(CLSIDFromProgID(u"oRUpENDREL.sTRINGfUNCTIONS", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_StringFunctions);
}

// The class object is not a dispatch object: asking it for IDispatch fails.
TEST(Lifecycle, ModuleAnswersOnlyItsClasses) {
  ComPtr<IUnknown> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_StringFunctions, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, factory.putVoid()), S_OK);
  ComPtr<IDispatch> notAFactoryInterface;
  EXPECT_EQ(factory->QueryInterface(IID_IDispatch, notAFactoryInterface.putVoid()), E_NOINTERFACE);
}

// Created with an outer, the object hands back its non-delegating IUnknown. Interfaces reached
// from it send AddRef, Release and QueryInterface for IUnknown to the outer.
TEST(Lifecycle, AggregatedObjectDelegatesToItsOuter) {
  auto factory = factoryFor(CLSID_StringFunctions);
  Outer outer;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  ComPtr<IStringFunctions> functions;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IStringFunctions, functions.putVoid()), S_OK);
  ULONG before = outer.refs;
  functions->AddRef();
  EXPECT_EQ(outer.refs, before + 1) << "AddRef on the inner object's interfaces counts on the outer";
  functions->Release();
  ComPtr<IUnknown> identity;
  ASSERT_EQ(functions->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
  EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
  identity.reset();
  functions.reset();
  // The inner non-delegating IUnknown holds the aggregate's only reference of its own, so
  // releasing it returns 0.
  EXPECT_EQ(outer.inner->Release(), 0u);
}
