/* A self-registering in-process COM server for the component tests: one
   class whose objects answer IPersist with their class id. Built again with
   TESS_CRASH_ON_REGISTER, whose registration crashes, and with
   TESS_FAIL_ON_REGISTER, whose registration reports failure. */
#include <windows.h>
#include <objbase.h>

/* {6C1E3F9A-5B2D-4E71-9A3C-112233445566} */
static const CLSID kClassId = {0x6c1e3f9a, 0x5b2d, 0x4e71, {0x9a, 0x3c, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
/* Must spell the same id as kClassId, since COM finds the server by this key and then asks
   DllGetClassObject for that id. */
static const wchar_t kClassKey[] = L"CLSID\\{6C1E3F9A-5B2D-4E71-9A3C-112233445566}";

/* Set when the process attaches; registration needs it, because a null module would give the path
   of the host program instead of this DLL. */
static HMODULE self;
/* Counts living objects plus server locks, and the DLL may be unloaded only at zero. */
static LONG live_objects;

typedef struct {
  /* Must stay the first field, since an Object pointer is cast to IPersist and back. */
  IPersistVtbl* vtbl;
  LONG refs;
} Object;

static HRESULT STDMETHODCALLTYPE ObjectQuery(IPersist* This, REFIID riid, void** out) {
  if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IPersist)) {
    *out = This;
    This->lpVtbl->AddRef(This);
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE ObjectAddRef(IPersist* This) { return InterlockedIncrement(&((Object*)This)->refs); }
static ULONG STDMETHODCALLTYPE ObjectRelease(IPersist* This) {
  Object* o = (Object*)This;
  /* The new count is kept in a local because the object may be freed before the return. */
  const LONG refs = InterlockedDecrement(&o->refs);
  if (refs == 0) {
    HeapFree(GetProcessHeap(), 0, o);
    InterlockedDecrement(&live_objects);
  }
  return refs;
}
static HRESULT STDMETHODCALLTYPE ObjectClassId(IPersist* This, CLSID* id) {
  (void)This;
  *id = kClassId;
  return S_OK;
}
static IPersistVtbl object_vtbl = {ObjectQuery, ObjectAddRef, ObjectRelease, ObjectClassId};

static HRESULT STDMETHODCALLTYPE FactoryQuery(IClassFactory* This, REFIID riid, void** out) {
  if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IClassFactory)) {
    *out = This;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
/* The factory is static and never freed, so its counts are constants and FactoryQuery takes no
   reference. */
static ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory* This) { (void)This; return 2; }
static ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory* This) { (void)This; return 1; }
static HRESULT STDMETHODCALLTYPE FactoryCreate(IClassFactory* This, IUnknown* outer, REFIID riid, void** out) {
  Object* o;
  HRESULT hr;
  (void)This;
  *out = NULL;
  if (outer) return CLASS_E_NOAGGREGATION;
  o = HeapAlloc(GetProcessHeap(), 0, sizeof *o);
  if (!o) return E_OUTOFMEMORY;
  o->vtbl = &object_vtbl;
  o->refs = 1;
  InterlockedIncrement(&live_objects);
  hr = ObjectQuery((IPersist*)o, riid, out);
  /* Drops the creation reference. After a successful query the count goes 1, 2, 1 and the caller
     owns the object; after a failed one it goes from 1 to 0, which frees the object and takes it
     out of live_objects again. */
  ObjectRelease((IPersist*)o);
  return hr;
}
static HRESULT STDMETHODCALLTYPE FactoryLock(IClassFactory* This, BOOL lock) {
  (void)This;
  if (lock) InterlockedIncrement(&live_objects);
  else InterlockedDecrement(&live_objects);
  return S_OK;
}
static IClassFactoryVtbl factory_vtbl = {FactoryQuery, FactoryAddRef, FactoryRelease, FactoryCreate, FactoryLock};
static IClassFactory factory = {&factory_vtbl};

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID id, REFIID riid, void** out) {
  if (!IsEqualCLSID(id, &kClassId)) {
    *out = NULL;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return FactoryQuery(&factory, riid, out);
}

HRESULT WINAPI DllCanUnloadNow(void) { return live_objects == 0 ? S_OK : S_FALSE; }

static LONG SetText(const wchar_t* subkey, const wchar_t* name, const wchar_t* text) {
  HKEY key;
  LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL);
  if (status != ERROR_SUCCESS) return status;
  /* The size is in bytes and includes the terminating zero: "Both" takes (4 + 1) * 2 = 10. */
  status = RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)((lstrlenW(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status;
}

HRESULT WINAPI DllRegisterServer(void) {
  /* The size of kClassKey already counts its terminator, and the appended subkey has 15
     characters, so 16 more are enough. */
  wchar_t path[MAX_PATH], server[sizeof kClassKey / sizeof(wchar_t) + 16];
#ifdef TESS_CRASH_ON_REGISTER
  *(volatile int*)0 = 1;
#endif
#ifdef TESS_FAIL_ON_REGISTER
  return E_FAIL;
#endif
  if (!GetModuleFileNameW(self, path, MAX_PATH)) return E_FAIL;
  lstrcpyW(server, kClassKey);
  lstrcatW(server, L"\\InprocServer32");
  /* Stops at the first value that cannot be written; values set before it stay in the registry. */
  if (SetText(kClassKey, NULL, L"Tessarine test server") != ERROR_SUCCESS ||
      SetText(server, NULL, path) != ERROR_SUCCESS || SetText(server, L"ThreadingModel", L"Both") != ERROR_SUCCESS)
    return E_FAIL;
  return S_OK;
}

HRESULT WINAPI DllUnregisterServer(void) {
  const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
  /* A key that is already gone counts as success, so unregistering twice works. */
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
