-- The notification center and the announcements lists.
--
-- `notifications` keeps its rights as they stand: the recipient alone reads, marks and deletes
-- its rows. `announcements` is the membership directory's table, which it fills when an
-- administrator or secretary announces an activity-log entry; the lists read it as that
-- migration left it. What they rely on is made sure of here, each step idempotent: active users
-- of the association and staff read it, and no client changes or removes an announcement once
-- it is posted.

do $$
begin
  if not exists (select 1 from pg_policies
                  where schemaname = 'public' and tablename = 'announcements'
                    and cmd in ('SELECT', 'ALL') and qual like '%is_staff%') then
    create policy announcements_select_staff on public.announcements for select
      to authenticated using ((select kelmar.is_staff()));
  end if;
end
$$;

revoke update, delete, truncate on public.announcements from authenticated, anon;
