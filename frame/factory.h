// TComObjectFactory: one per creatable class. It knows the class's identity and type
// descriptions, builds objects on request and keeps the server's factory count.
#pragma once

#include <string>
#include <vector>

#include "frame/server.h"
#include "frame/typelib/type_description.h"

namespace pendrel::frame {

class TComObject;

enum class Instancing { Internal = 0, SingleInstance = 1, MultiInstance = 2 };
enum class ThreadingModel { Single = 0, Apartment = 1, Free = 2, Both = 3, Neutral = 4 };

// The registry word for a threading model; empty for Single, which writes no value.
const char* threadingWord(ThreadingModel model);

// What the frame needs of an implementing class.
struct ClassInfo {
  const char* implementingClass;     // "TStringFunctions": used in load-time messages
  CLSID classId;
  std::vector<IID> interfaces;       // the class's interface table
  // Allocates a new object with reference count 1 (not yet initialized).
  TComObject* (*allocate)(class TComObjectFactory& factory, IUnknown* controller);
};

class TComObjectFactory final : public IClassFactory {
 public:
  // Registration at load: checks the class against the type library, then joins the server.
  // Raises the load-time errors of a class whose type information does not fit.
  static void registerClass(TComServer& server, const ClassInfo& info, Instancing instancing, ThreadingModel model);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  TComServer& server() const { return server_; }
  const CLSID& classId() const { return info_.classId; }
  const std::string& className() const { return className_; }
  const std::string& description() const { return description_; }
  std::string progId() const;
  Instancing instancing() const { return instancing_; }
  ThreadingModel threadingModel() const { return threading_; }
  const IID& errorIid() const { return errorIid_; }
  typelib::TypeDescription& classInfo() const { return *classType_; }
  typelib::TypeDescription& dispatchInfo() const { return *dispatchType_; }
  bool implements(const IID& iid) const;

 private:
  TComObjectFactory(TComServer& server, const ClassInfo& info, Instancing instancing, ThreadingModel model);

  TComServer& server_;
  ClassInfo info_;
  Instancing instancing_;
  ThreadingModel threading_;
  std::string className_, description_;
  IID errorIid_ = IID_IUnknown;
  bool showErrors_ = true;
  typelib::TypeDescription* classType_ = nullptr;
  typelib::TypeDescription* dispatchType_ = nullptr;
};

}  // namespace pendrel::frame
