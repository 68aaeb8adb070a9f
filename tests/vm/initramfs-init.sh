#!/bin/busybox sh
# The initramfs of the test machine (busybox): loads the modules that reach
# the host over 9p, mounts the host's root file system read-only with the
# kernel's own file systems and a tmpfs wherever the guest writes, puts the
# source tree (a second share) at /run/karvo-src, and switches to the root,
# handing over to karvo.run= (a script in the source tree) with each
# karvo.arg= from the kernel command line.
/bin/busybox --install -s /bin
export PATH=/bin

mkdir -p /proc /sys /dev /newroot
mount -t proc proc /proc
mount -t devtmpfs devtmpfs /dev
echo "karvo-vm: initramfs up"

halt_with() {
    echo "karvo-vm: $*"
    echo "KARVO-VM-EXIT 3"
    poweroff -f
}

# Written by the host in dependency order, one module file a line.
while read -r module; do
    insmod "/modules/$module" || halt_with "loading the kernel module $module failed"
done </modules/order

run=""
set --
read -r cmdline </proc/cmdline
for word in $cmdline; do
    case "$word" in
    karvo.run=*) run=${word#karvo.run=} ;;
    karvo.arg=*) set -- "$@" "${word#karvo.arg=}" ;;
    esac
done
[ -n "$run" ] || halt_with "no karvo.run= on the kernel command line"

SHARE_OPTIONS=trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144
mount -t 9p -o "$SHARE_OPTIONS" root /newroot ||
    halt_with "mounting the host's root file system over 9p failed"
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount --move /dev /newroot/dev
for dir in /tmp /run /var/tmp /root /dev/shm; do
    mkdir -p "/newroot$dir" || halt_with "there is no directory $dir"
    mount -t tmpfs -o mode=1777 tmpfs "/newroot$dir" || halt_with "mounting a tmpfs on $dir failed"
done
chmod 0700 /newroot/root
mkdir -p /newroot/run/karvo-src
mount -t 9p -o "$SHARE_OPTIONS" src /newroot/run/karvo-src ||
    halt_with "mounting the source tree over 9p failed"
[ -f "/newroot/run/karvo-src/$run" ] || halt_with "$run is not in the shared source tree"
umount /proc
exec switch_root /newroot /bin/bash "/run/karvo-src/$run" "$@"
