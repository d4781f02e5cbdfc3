// The few platform APIs the ArkTS examples use, declared as the platform's
// SDK declares them, so that the examples type-check without the SDK.
interface Console {
  log(message: string, ...arguments: Object[]): void;
  info(message: string, ...arguments: Object[]): void;
  warn(message: string, ...arguments: Object[]): void;
  error(message: string, ...arguments: Object[]): void;
}
declare const console: Console;

// Raw files of the application bundle: the descriptor of the bundle file, and
// where in it the raw file lies.
declare module '@kit.LocalizationKit' {
  namespace resourceManager {
    interface RawFileDescriptor {
      fd: number;
      offset: number;
      length: number;
    }
    interface ResourceManager {
      getRawFdSync(path: string): RawFileDescriptor;
      closeRawFdSync(path: string): void;
    }
  }
  export { resourceManager };
}
