// pendrel call: create an object and call its members late-bound, by name, in order; or list
// its members from the type library.
#include <cstdio>
#include <deque>
#include <stdexcept>

#include "arguments.h"
#include "command.h"
#include "pendrel/ascii.h"
#include "pendrel/text.h"
#include "type_text.h"

namespace pendrel::tool {
namespace {

struct Parameter {
  std::string name;  // as the type library spells it
  std::string type;  // as IDL writes it, without the out parameter's own '*'
  bool out = false;
  bool object = false;  // an interface reference
  std::vector<std::pair<std::string, int32_t>> enumMembers;  // when the type is an enumeration
};

// One member as the type library describes it, the retval parameter taken out.
struct Member {
  std::string name;
  DISPID id = DISPID_UNKNOWN;
  INVOKEKIND kind = INVOKE_FUNC;
  std::vector<Parameter> params;
  std::string result;  // the retval's type; empty when the member has none
  std::string help;
};

// The members of an enumeration a parameter's type refers to (none for other types).
std::vector<std::pair<std::string, int32_t>> enumerationMembers(ITypeInfo* info, const TYPEDESC& type) {
  std::vector<std::pair<std::string, int32_t>> members;
  ComPtr<ITypeInfo> ref;
  TYPEATTR* attr = nullptr;
  if (type.vt != VT_USERDEFINED || FAILED(info->GetRefTypeInfo(type.hreftype, ref.put())) ||
      FAILED(ref->GetTypeAttr(&attr)))
    return members;
  if (attr->typekind == TKIND_ENUM) {
    for (UINT i = 0; i < attr->cVars; ++i) {
      VARDESC* vd = nullptr;
      if (FAILED(ref->GetVarDesc(i, &vd))) continue;
      if (vd->lpvarValue) members.emplace_back(nameOf(ref.get(), vd->memid), vd->lpvarValue->lVal);
      ref->ReleaseVarDesc(vd);
    }
  }
  ref->ReleaseTypeAttr(attr);
  return members;
}

std::vector<Member> membersOf(ITypeInfo* info) {
  std::vector<Member> members;
  TYPEATTR* attr = nullptr;
  if (!info || FAILED(info->GetTypeAttr(&attr))) return members;
  WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    Member m;
    m.id = fd->memid;
    m.kind = fd->invkind;
    std::vector<BSTR> names(static_cast<std::size_t>(fd->cParams) + 1, nullptr);
    UINT got = 0;
    info->GetNames(fd->memid, names.data(), static_cast<UINT>(names.size()), &got);
    m.name = got ? text::utf8Of(names[0]) : "";
    Bstr help;
    info->GetDocumentation(fd->memid, nullptr, help.put(), nullptr, nullptr);
    m.help = text::toUtf8(help.view());
    for (SHORT p = 0; p < fd->cParams; ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      USHORT flags = e.paramdesc.wParamFlags;
      std::string type = typeName(info, e.tdesc);
      const bool out = flags & PARAMFLAG_FOUT;
      if (out && type.ends_with("*")) type.pop_back();
      if (flags & PARAMFLAG_FRETVAL) {
        m.result = type;
        continue;
      }
      Parameter param;
      // A put's value has no stored name: it is the property's value.
      param.name = m.kind == INVOKE_PROPERTYPUT ? "value" : (static_cast<UINT>(p) + 1 < got ? text::utf8Of(names[p + 1]) : "");
      param.type = type;
      param.out = out;
      param.object = type.ends_with("*");
      param.enumMembers = enumerationMembers(info, e.tdesc);
      m.params.push_back(param);
    }
    for (BSTR b : names) SysFreeString(b);
    info->ReleaseFuncDesc(fd);
    members.push_back(std::move(m));
  }
  return members;
}

const Member* findMember(const std::vector<Member>& members, DISPID id, bool put) {
  for (const Member& m : members)
    if (m.id == id && (put ? m.kind == INVOKE_PROPERTYPUT : m.kind != INVOKE_PROPERTYPUT)) return &m;
  return nullptr;
}

// The listing of `pendrel call CLASS --help`: one line per member (a property's read and write
// together), with its help string below.
void listMembers(const std::string& className, ITypeInfo* info) {
  auto members = membersOf(info);
  std::printf("%s (interface %s) has these members:\n", className.c_str(), nameOf(info).c_str());
  for (const Member& m : members) {
    if (m.kind == INVOKE_PROPERTYPUT && findMember(members, m.id, false)) continue;  // shown with its read
    std::string line = "  " + m.name;
    const bool property = m.kind != INVOKE_FUNC;
    if (property && m.params.empty() && !m.result.empty()) {
      line += ": " + m.result + "  (property, " + (findMember(members, m.id, true) ? "read and write" : "read-only") + ")";
    } else if (m.kind == INVOKE_PROPERTYPUT) {
      line += ": " + m.params[0].type + "  (property, write-only)";
    } else {
      line += "(";
      for (std::size_t p = 0; p < m.params.size(); ++p)
        line += (p ? ", " : "") + std::string(m.params[p].out ? "out " : "") + m.params[p].name + ": " + m.params[p].type;
      line += ")";
      if (!m.result.empty()) line += " -> " + m.result;
      line += property ? "  (property with parameters)" : "  (method)";
    }
    std::printf("%s\n", line.c_str());
    if (!m.help.empty()) std::printf("      %s\n", displayText(text::fromUtf8(m.help), false).c_str());
  }
  std::printf("Call: pendrel call %s Name=VALUE (set) | Name (read) | Method ARGUMENT... (in order)\n",
              className.c_str());
}

void freeException(EXCEPINFO& e) {
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrHelpFile);
  e = EXCEPINFO{};
}

void printFailure(const std::string& what, HRESULT hr, EXCEPINFO& e) {
  if (hr == DISP_E_EXCEPTION) {
    // A description's second line (after a carriage return) is shown indented.
    std::string description = text::utf8Of(e.bstrDescription);
    for (std::size_t p = 0; (p = description.find('\r', p)) != std::string::npos;) description.replace(p, 1, "\n  ");
    std::fprintf(stderr, "pendrel call: %s failed: %s\n", what.c_str(), description.c_str());
    std::fprintf(stderr, "  status:      %s\n", statusName(e.scode).c_str());
    std::fprintf(stderr, "  source:      %s\n", text::utf8Of(e.bstrSource).c_str());
    std::fprintf(stderr, "  helpfile:    %s\n", text::utf8Of(e.bstrHelpFile).c_str());
    std::fprintf(stderr, "  helpcontext: %u\n", e.dwHelpContext);
  } else {
    std::fprintf(stderr, "pendrel call: %s failed: %s (%s)\n", what.c_str(), statusText(hr).c_str(),
                 statusName(hr).c_str());
  }
  if (auto record = takeErrorRecord())
    std::fprintf(stderr, "  error record of interface %s\n", guidToString(record->guid).c_str());
  freeException(e);
}

// The parameter an argument error points at (argErr counts rgvarg, that is from the right).
std::string faultyParameter(const Member& m, std::size_t argumentCount, UINT argErr) {
  if (argErr >= argumentCount || argumentCount > m.params.size()) return "";
  const Parameter& p = m.params[argumentCount - 1 - argErr];
  return p.name + " (" + p.type + ")";
}

// An argument for a parameter: an enumeration's member name (any letter case) is its value,
// null for an object is no object at all, anything else as parseArgument reads it.
Variant argumentFor(const Parameter& p, const std::string& word) {
  for (const auto& [name, value] : p.enumMembers) {
    if (ascii::equalFolded(name, word)) {
      Variant v;
      v.vt = VT_I4;
      v.lVal = value;
      return v;
    }
  }
  Variant v = parseArgument(word);
  if (p.object && v.vt == VT_NULL) {
    v.vt = VT_UNKNOWN;
    v.punkVal = nullptr;
  }
  return v;
}

// One member call of the command line, its arguments read before anything is called, so a
// mistake anywhere on the line calls nothing.
struct PlannedCall {
  const Member* member = nullptr;
  DISPID id = DISPID_UNKNOWN;
  bool put = false;
  std::vector<Variant> inputs;  // left to right
};

// Writes a result line; a text is written whole, NUL characters included.
void printResult(const std::string& name, const VARIANT& value, bool raw) {
  const std::string line = name + " = " + formatValue(value, raw) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

struct CallOptions {
  bool raw = false;
  std::string className;
  std::vector<std::string> words;  // members and their arguments, in order
};

int callMembers(CallOptions o) {
  const std::string& className = o.className;
  CLSID clsid = resolveClass(className);
  ComPtr<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create " + className + ": " + statusName(hr));
  ComPtr<ITypeInfo> info;
  object->GetTypeInfo(0, 0, info.put());
  const auto members = membersOf(info.get());

  // Where a member's name is expected, --help lists the members and --raw prints the results
  // as they are (no member is spelled so).
  std::vector<PlannedCall> plan;
  const Member* previous = nullptr;
  std::size_t previousInputs = 0;
  for (std::size_t i = 0; i < o.words.size();) {
    std::string word = o.words[i++];
    if (word == "--help" || word == "-h") {
      listMembers(className, info.get());
      return 0;
    }
    if (word == "--raw") {
      o.raw = true;
      continue;
    }
    auto eq = word.find('=');
    PlannedCall call;
    call.put = eq != std::string::npos && eq > 0;
    std::string name = call.put ? word.substr(0, eq) : word;
    std::u16string wname = text::fromUtf8(name);
    LPOLESTR names[] = {wname.data()};
    hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &call.id);
    if (FAILED(hr)) {
      // A word too many for the member before reads as a member of its own: say so.
      std::string after;
      if (previous)
        after = " (" + previous->name + " before it takes " + std::to_string(previousInputs) + " argument" +
                (previousInputs == 1 ? "" : "s") + ")";
      throw std::runtime_error(className + " has no member '" + name + "'" + after + "; 'pendrel call " + className +
                               " --help' lists them");
    }
    call.member = findMember(members, call.id, call.put);
    if (!call.member) {
      const Member* other = findMember(members, call.id, !call.put);
      const std::string spelled = other ? other->name : name;
      throw std::runtime_error(call.put ? spelled + " of " + className + " is read-only (it cannot be set)"
                                        : spelled + " of " + className + " is write-only (set it with " + spelled +
                                              "=VALUE)");
    }
    if (call.put) {
      call.inputs.push_back(argumentFor(call.member->params[0], word.substr(eq + 1)));
    } else {
      for (const Parameter& param : call.member->params) {
        if (param.out) continue;
        if (i >= o.words.size())
          throw UsageError(call.member->name + " needs an argument for " + param.name + " (" + param.type + ")");
        call.inputs.push_back(argumentFor(param, o.words[i++]));
      }
    }
    previous = call.member;
    previousInputs = call.inputs.size();
    plan.push_back(std::move(call));
  }
  if (plan.empty())
    throw UsageError("name a member of " + className + " to call; 'pendrel call " + className + " --help' lists them");

  for (PlannedCall& call : plan) {
    const Member* member = call.member;
    std::deque<Variant> values;     // arguments in left-to-right order
    std::deque<Variant> outValues;  // what out parameters receive
    std::size_t next = 0;
    if (call.put) {
      values.push_back(std::move(call.inputs[0]));
    } else {
      for (const Parameter& param : member->params) {
        if (param.out) {
          outValues.emplace_back();
          Variant ref;
          ref.vt = VT_BYREF | VT_VARIANT;
          ref.pvarVal = &outValues.back();
          values.push_back(ref);
        } else {
          values.push_back(std::move(call.inputs[next++]));
        }
      }
    }
    std::vector<VARIANT> reversed(values.rbegin(), values.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{reversed.data(), call.put ? &putId : nullptr, static_cast<UINT>(reversed.size()), call.put ? 1u : 0u};
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    WORD flags = call.put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    hr = object->Invoke(call.id, GUID_NULL, 0, flags, &dp, &result, &excep, &argErr);
    for (auto& v : values)
      if (v.vt == (VT_BYREF | VT_VARIANT)) v.vt = VT_EMPTY;  // references, not owned
    if (FAILED(hr)) {
      if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL) {
        std::string param = faultyParameter(*member, values.size(), argErr);
        freeException(excep);
        throw std::runtime_error(member->name + ": the argument for " + (param.empty() ? "a parameter" : param) +
                                 " does not fit: " + statusText(hr) + " (" + statusName(hr) + ")");
      }
      printFailure(member->name, hr, excep);
      return 1;
    }
    if (call.put) continue;
    if (!member->result.empty() || result.vt != VT_EMPTY) printResult(member->name, result, o.raw);
    std::size_t k = 0;
    for (const Parameter& p : member->params)
      if (p.out) printResult(p.name, outValues[k++], o.raw);
  }
  return 0;
}

}  // namespace

Command addCallCommand(CLI::App& tool) {
  auto o = std::make_shared<CallOptions>();
  CLI::App* app = tool.add_subcommand("call", "Creates an object and calls its members late-bound, by name, in order.");
  setUsage(app,
           "usage: pendrel call [--raw] CLASS MEMBER [ARGUMENTS] [MEMBER [ARGUMENTS]]...\n"
           "       pendrel call CLASS --help");
  // Everything after the class is the calls' words, options included: they are read as calls.
  app->positionals_at_end();
  app->add_flag("--raw", o->raw, "print results as they are (control characters, NUL and all)");
  app->add_option("CLASS", o->className, "a ProgID (OruPendrel.Hash) or a braced {CLSID}")->required();
  app->add_option("MEMBERS", o->words,
                  "Name=VALUE sets a property; a method or property read takes as many arguments as it has "
                  "input parameters; --help here lists the class's members")
      ->type_name("");
  app->footer(
      "Arguments are texts unless typed (prefixes in any letter case): i4:5 i2:5 i8:5 r8:2.5 bool:true\n"
      "str:text, null (also no object: CallBack=null), empty, u16:TEXT with escapes \\\\ \\n \\r \\t \\0\n"
      "\\xHH \\uHHHH for any UTF-16 code unit, and an enumeration's member name (tvaTopic) where a\n"
      "parameter is of that enumeration. Results that hold control characters or lone surrogates\n"
      "print with them (and their backslashes) escaped the same way, unless --raw.");
  return {app, [o] { return callMembers(*o); }};
}

}  // namespace pendrel::tool
