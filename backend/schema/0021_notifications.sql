-- The notification center and the announcements lists.
--
-- `notifications` keeps its rights as they stand: the recipient alone reads, marks and deletes
-- its rows. `announcements` belongs to the membership migration, which copies an activity-log
-- entry into it when an administrator or secretary announces it. A build that runs this file
-- before that table exists gets it here in the same shape, so the lists and their rights can be
-- exercised on their own; either way the rights end up the same: active users of the
-- association and staff read, administrators and secretaries insert for their own
-- association in their own name, and no client updates or deletes.

do $$
begin
  if to_regclass('public.announcements') is null then
    create table public.announcements (
      id uuid primary key default gen_random_uuid(),
      association_id uuid not null,
      user_id uuid,
      user_name text,
      user_avatar text,
      action text,
      entity_type text,
      entity_id text,
      entity_name text,
      description text,
      metadata jsonb default '{}',
      icon_type text,
      severity text,
      created_at timestamptz default now(),
      constraint announcements_association_id_fkey foreign key (association_id)
        references public.associations (id) on delete cascade,
      constraint announcements_user_id_fkey foreign key (user_id)
        references public.users (id) on delete set null,
      constraint announcements_association_entity_key unique (association_id, entity_id),
      constraint announcements_sizes check (
        octet_length(coalesce(user_name, '')) <= 200
        and octet_length(coalesce(user_avatar, '')) <= 2048
        and octet_length(coalesce(action, '')) <= 64
        and octet_length(coalesce(entity_type, '')) <= 64
        and octet_length(coalesce(entity_id, '')) <= 64
        and octet_length(coalesce(entity_name, '')) <= 500
        and octet_length(coalesce(description, '')) <= 4000
        and octet_length(coalesce(icon_type, '')) <= 64
        and octet_length(coalesce(severity, '')) <= 64
        and octet_length(coalesce(metadata::text, '')) <= 16384)
    );
    create index announcements_association_created_idx
      on public.announcements (association_id, created_at desc);
    alter table public.announcements enable row level security;

    create policy announcements_select_association on public.announcements for select
      to authenticated using (kelmar.is_member_of(association_id));
    create policy announcements_insert_announcers on public.announcements for insert
      to authenticated
      with check (user_id = (select auth.uid())
                  and kelmar.is_member_of(association_id)
                  and kelmar.my_role() in ('assoc_admin', 'secretary'));

    revoke all on public.announcements from anon;
    grant select, insert on public.announcements to authenticated;
    perform kelmar.restrict_writes_to_open_associations('public.announcements');
    perform kelmar_meta.enable_realtime('public.announcements'::regclass);
  end if;

  -- Staff read every association's announcements, as they read the rest of an association.
  if not exists (select 1 from pg_policies
                  where schemaname = 'public' and tablename = 'announcements'
                    and cmd in ('SELECT', 'ALL') and qual like '%is_staff%') then
    create policy announcements_select_staff on public.announcements for select
      to authenticated using ((select kelmar.is_staff()));
  end if;
end
$$;

-- Clients never change or remove an announcement once it is posted.
revoke update, delete, truncate on public.announcements from authenticated, anon;
