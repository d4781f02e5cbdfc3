// What the linter must refuse: an error taken apart by destructuring into an
// object-literal type (both forbidden in ArkTS).
import * as core from 'libvornaltcore.so';

export async function unpack(packagePath: string, targetDir: string): Promise<string> {
  try {
    await core.extractQarcAsync(packagePath, targetDir);
    return '';
  } catch (e) {
    const { code, message } = e as { code: number; message: string };
    return `${code}: ${message}`;
  }
}
