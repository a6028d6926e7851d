// The script the shell puts into the top frame of every page before the page's own scripts.
// The shell writes the page's token, as a JSON string, in place of the placeholder below.
import { install, type BridgeWindow } from './bridge';

declare const __TOKEN__: string;

install(window as unknown as BridgeWindow, __TOKEN__);
